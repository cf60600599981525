// Text streams over a local file or a URL (downloaded first by the file
// layer), read line by line with every usual line end, and the installation
// guards of the package commands: a writability test, a directory lock, and
// a copy that rewrites a text file with CR LF line ends.  Streams never
// print; their results tell the caller what happened.
#pragma once

// Kinds of net_stream_open.
enum : int { NS_READ = 1, NS_WRITE = 2 };
// States.
enum : int { NS_ERROR = -1, NS_OPEN = 0, NS_EOF = 1, NS_CLOSED = 2 };
// Codes of net_stream_getc besides the bytes.
constexpr int NS_GETC_EOF = -1000;
constexpr int NS_GETC_ERROR = -1001;

struct net_stream {
    net_stream() = default;
    net_stream(const net_stream&) = delete;
    net_stream& operator=(const net_stream&) = delete;
    // The stream owns its descriptor: one still open is closed when the
    // stream ends, on every way out (an error return, an exception).
    ~net_stream();

    int fd = -1;          // the open file; -1 when not open
    int position = 0;     // next byte to hand out from the buffer
    int count = 0;        // bytes handed out or written so far
    int filled = 0;       // bytes in the buffer; after a write, that write's count
    int pushed_char = 0;  // a byte read ahead and put back
    int kind = 0;         // NS_READ or NS_WRITE
    int state = NS_CLOSED;
    char buffer[512] = {};
    bool pushed = false;
};

// 0, or 1 when the file cannot be opened or the kind is none of these.
// Kind NS_READ downloads a URL first; NS_WRITE creates the file or replaces
// it through the file layer (a URL is refused).  text_flag is handed to the
// file layer with NS_WRITE and changes nothing visible.
int net_stream_open(net_stream& s, const char* path, int kind, bool text_flag);
// 0, or 1 when the stream was not open or an error happened on it.
int net_stream_close(net_stream& s);
// 0, or -1 when the text could not be written (the error sticks).
int net_stream_write(net_stream& s, const char* text);
// The next byte as a signed character value, NS_GETC_EOF or NS_GETC_ERROR.
int net_stream_getc(net_stream& s);
// One line with a single LF for its end (CR, LF, CR LF or LF CR), then a NUL:
// the characters stored, 0 at the end of the file, -1 when the stream cannot
// be read, NS_GETC_ERROR after a read error.  A line longer than size - 1
// comes back in pieces without LF.
int net_stream_getline(net_stream& s, char* buf, int size);
// 1 a whole line (without its LF), 2 a line cut to size - 1 characters (the
// rest is dropped), 0 at the end, negative on error.
int net_stream_readline(net_stream& s, char* buf, int size);

// 0, or 603 when no file can be written in dir (with report, the message
// "cannot write in directory ..." first).
int net_dirwritable(const char* dir, bool report);
// Locks dir for an installation with the file "locked": 0, 689 when it is
// locked already, 603 when not writable, or the code of failing to create the
// lock.  With create, a missing directory is made first.
int net_lockdir(const char* dir, bool create);
// Erases the lock: 0 on success.
int net_unlockdir(const char* dir);
// Copies a text file (or URL) with CR LF line ends: 0, 601, 603, 699 or 692.
int copytextfile(const char* source, const char* destination, bool report);
