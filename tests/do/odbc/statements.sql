INSERT INTO t4 VALUES ('a;b');
INSERT INTO t4 VALUES ('it''s');
SELECT a FROM t4 WHERE a = 'a;b';
INSERT INTO t4 VALUES ('never run')
