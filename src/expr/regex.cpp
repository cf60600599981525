// The regular-expression engine (compiler and backtracking matcher) and the
// expression functions regexm(), regexr() and regexs().
//
// A compiled program is a byte string: a check byte, then nodes of one opcode
// byte, a two-byte link to the next node (high byte first; BACK links point
// backward, all others forward; 0 ends the chain) and, for EXACTLY, ANYOF and
// ANYBUT, a NUL-terminated operand.
#include "regex_private.h"

#include <cmath>
#include <cstring>
#include <string>

#include "zanto/expr/mathfn.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Holds the last compiled program, its pattern text and the last regexm subject. This is how
// regexs, a separate call, can find the groups that regexm matched.
rex_state_t rex_state;

namespace {

// Sits in byte 0 of each program, so the first node is at 1 and a link of 0 is free to mean the
// end of a chain.
constexpr unsigned char MAGIC = 156;
constexpr int MAXPROG = 32767;  // programs must stay below this size

enum : unsigned char {
    END = 0,
    BOL = 1,
    EOL = 2,
    ANY = 3,
    ANYOF = 4,
    ANYBUT = 5,
    BRANCH = 6,
    BACK = 7,
    EXACTLY = 8,
    NOTHING = 9,
    STAR = 10,
    PLUS = 11,
    // The group number is added to the opcode: group 3 opens with 23 and closes with 33. The gap
    // of ten leaves room for numbers up to 9.
    OPEN = 20,
    CLOSE = 30,
};

// Flags of a compiled piece.
enum : int {
    WORST = 0,     // nothing known
    HASWIDTH = 1,  // cannot match the empty string
    SIMPLE = 2,    // one byte wide: may sit under STAR or PLUS
    SPSTART = 4,   // starts with * or +
};

const char META[] = "^$.[()|?+*\\";
inline bool ismult(char c) { return c == '*' || c == '+' || c == '?'; }

// Matching budget: node visits and bytes scanned per zaregexec, and the
// deepest recursion.  Patterns with nested repetition can need time
// exponential in the subject; past these the matcher gives up.
constexpr long MAXSTEPS = 5000000;
// A repeated group recurses on each round. In (ab)* a round costs three levels, for the loop's
// choice, the open and the close, so about 3,300 rounds reach the limit.
constexpr int MAXDEPTH = 10000;

// Recursive descent over the pattern: reg handles alternatives, branch a sequence, piece one
// repetition and atom the smallest unit. Each returns the offset of its first node, or -1 after an
// error, and reports flags through flagp. Nodes are emitted with a zero link that tail fills in
// once the target exists.
struct compiler {
    const char* parse = nullptr;  // position in the pattern
    int npar = 1;                 // next subexpression number
    std::vector<unsigned char> code;
    bool failed = false;

    // Only the first error is printed; the -1 is passed up unchanged by the callers.
    int fail(const char* msg)
    {
        if (!failed)
            rex_error(msg);
        failed = true;
        return -1;
    }

    int node(unsigned char op)
    {
        const int at = static_cast<int>(code.size());
        code.push_back(op);
        code.push_back(0);
        code.push_back(0);
        return at;
    }
    void byte(unsigned char b) { code.push_back(b); }

    // Insert a node of op in front of the operand at opnd.
    void insert(unsigned char op, int opnd)
    {
        // Links are relative, so those inside the moved operand stay right. A link from earlier
        // code across opnd would not, which is why piece inserts before branch joins the piece to
        // its predecessor.
        const unsigned char hdr[3] = {op, 0, 0};
        code.insert(code.begin() + opnd, hdr, hdr + 3);
    }

    int next(int p) const
    {
        const int off = ((code[static_cast<size_t>(p) + 1] & 0x7f) << 8) | code[static_cast<size_t>(p) + 2];
        if (off == 0)
            return -1;
        return code[static_cast<size_t>(p)] == BACK ? p - off : p + off;
    }

    // Point the last node of the chain at p to val.
    void tail(int p, int val)
    {
        int scan = p;
        for (int t; (t = next(scan)) >= 0;)
            scan = t;
        // The stored distance is positive either way; next takes the direction from the opcode. A
        // node at 1 pointing to 10 stores the bytes 0 and 9.
        const int off = code[static_cast<size_t>(scan)] == BACK ? scan - val : val - scan;
        // Links are 15 bits; a larger program is refused afterwards as too big.
        code[static_cast<size_t>(scan) + 1] = static_cast<unsigned char>((off >> 8) & 0x7f);
        code[static_cast<size_t>(scan) + 2] = static_cast<unsigned char>(off & 0xff);
    }

    // tail on the operand of a BRANCH node; nothing for other nodes.
    void optail(int p, int val)
    {
        if (p < 0 || code[static_cast<size_t>(p)] != BRANCH)
            return;
        // The operand of a BRANCH is the node directly behind its three header bytes, and that
        // node starts a chain of its own.
        tail(p + 3, val);
    }

    int reg(bool paren, int* flagp);
    int branch(int* flagp);
    int piece(int* flagp);
    int atom(int* flagp);
};

int compiler::reg(bool paren, int* flagp)
{
    *flagp = HASWIDTH;
    int ret = -1, parno = 0;
    if (paren) {
        if (npar >= ZAREG_NSUBEXP)
            return fail("too many ()");
        // Numbers are given at the opening parenthesis, so in ((a)b) the outer group is 1 and the
        // inner one 2.
        parno = npar++;
        ret = node(static_cast<unsigned char>(OPEN + parno));
    }
    int flags = 0;
    int br = branch(&flags);
    if (br < 0)
        return -1;
    if (ret >= 0)
        tail(ret, br);
    else
        ret = br;
    // A choice has width only if each alternative has. This makes (a|b*) count as possibly empty,
    // so piece refuses to repeat it.
    if (!(flags & HASWIDTH))
        *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    while (*parse == '|') {
        parse++;
        br = branch(&flags);
        if (br < 0)
            return -1;
        // Alternatives are linked to one another through their BRANCH nodes; the matcher tries
        // them in this order.
        tail(ret, br);
        if (!(flags & HASWIDTH))
            *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
    }
    const int ender = node(paren ? static_cast<unsigned char>(CLOSE + parno) : static_cast<unsigned char>(END));
    // Ends the chain of alternatives at the closing node. The loop after it does the same for the
    // contents of each alternative, so whichever one matches continues at the same place.
    tail(ret, ender);
    for (int b = ret; b >= 0; b = next(b))
        optail(b, ender);
    if (paren) {
        if (*parse != ')')
            return fail("unterminated ()");
        parse++;
    } else if (*parse != '\0') {
        // The top level can stop early at a ')' because branch leaves that character for its
        // caller.
        return fail(*parse == ')' ? "unmatched ()" : "internal error: junk on end");
    }
    return ret;
}

int compiler::branch(int* flagp)
{
    *flagp = WORST;
    const int ret = node(BRANCH);
    int chain = -1;
    while (*parse != '\0' && *parse != '|' && *parse != ')') {
        int flags = 0;
        const int latest = piece(&flags);
        if (latest < 0)
            return -1;
        *flagp |= flags & HASWIDTH;
        // Only the first piece decides how the sequence starts; later ones are linked to the end
        // of the piece before.
        if (chain < 0)
            *flagp |= flags & SPSTART;
        else
            tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in a|, still needs a node where the operand of its BRANCH is
    // expected.
    if (chain < 0)
        node(NOTHING);
    return ret;
}

int compiler::piece(int* flagp)
{
    int flags = 0;
    const int ret = atom(&flags);
    if (ret < 0)
        return -1;
    const char op = *parse;
    if (!ismult(op)) {
        *flagp = flags;
        return ret;
    }
    // Repeating something that can match nothing could go round forever without moving through the
    // subject. With ? there is no loop, so an empty operand is allowed.
    if (!(flags & HASWIDTH) && op != '?')
        return fail("*+ operand could be empty");
    *flagp = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (op == '*' && (flags & SIMPLE)) {
        insert(STAR, ret);
    } else if (op == '*') {
        // x* as (x&|): x, then back to the loop's BRANCH, or nothing.
        insert(BRANCH, ret);
        // The operand's chain gets the BACK node as its new end, and the next line then points
        // that end at the loop's BRANCH. In the other order an ordinary node would have to point
        // backward, which its link cannot express.
        optail(ret, node(BACK));
        optail(ret, ret);
        tail(ret, node(BRANCH));
        // Must be created directly after the second BRANCH: it serves as that node's operand and
        // also as the exit from the loop.
        tail(ret, node(NOTHING));
    } else if (op == '+' && (flags & SIMPLE)) {
        insert(PLUS, ret);
    } else if (op == '+') {
        // x+ as x(&|): x, then either back to x or nothing.
        const int nx = node(BRANCH);
        tail(ret, nx);
        // Created directly behind nx, so it is the first choice there: go round again before
        // trying to leave.
        tail(node(BACK), ret);
        tail(nx, node(BRANCH));
        tail(ret, node(NOTHING));
    } else {
        // x? as (x|).
        insert(BRANCH, ret);
        tail(ret, node(BRANCH));
        const int nx = node(NOTHING);
        tail(ret, nx);
        // Without this link the operand's chain would end after x and never reach what follows the
        // optional piece.
        optail(ret, nx);
    }
    parse++;
    // A second operator is refused rather than applied to the first, so a** and a+? are errors.
    if (ismult(*parse))
        return fail("nested *?+");
    return ret;
}

int compiler::atom(int* flagp)
{
    *flagp = WORST;
    int ret = -1;
    const char c = *parse++;
    switch (c) {
    case '^': ret = node(BOL); break;
    case '$': ret = node(EOL); break;
    case '.':
        ret = node(ANY);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    case '[': {
        if (*parse == '^') {
            ret = node(ANYBUT);
            parse++;
        } else {
            ret = node(ANYOF);
        }
        // Directly after [ or [^ these two are literal: []a] matches a ']' or an 'a'.
        if (*parse == ']' || *parse == '-')
            byte(static_cast<unsigned char>(*parse++));
        while (*parse != '\0' && *parse != ']') {
            if (*parse == '-') {
                parse++;
                if (*parse == ']' || *parse == '\0') {
                    byte('-');
                } else {
                    // The start of the range was already stored as an ordinary character, so
                    // filling begins one above it. For a-d this adds b, c and d; a-a adds nothing;
                    // c-a has from = 100 against 98 and is refused.
                    int from = static_cast<unsigned char>(parse[-2]) + 1;
                    const int to = static_cast<unsigned char>(*parse);
                    if (from > to + 1)
                        return fail("invalid [] range");
                    for (; from <= to; from++)
                        byte(static_cast<unsigned char>(from));
                    parse++;
                }
            } else {
                byte(static_cast<unsigned char>(*parse++));
            }
        }
        byte(0);
        if (*parse != ']')
            return fail("unmatched []");
        parse++;
        *flagp |= HASWIDTH | SIMPLE;
        break;
    }
    case '(': {
        int flags = 0;
        ret = reg(true, &flags);
        // A group never reports SIMPLE, so its repetition is built from BRANCH and BACK nodes
        // rather than STAR or PLUS.
        if (ret < 0)
            return -1;
        *flagp |= flags & (HASWIDTH | SPSTART);
        break;
    }
    case '\0':
    case '|':
    case ')': return fail("internal error: \\0|) unexpected");
    case '?':
    case '+':
    case '*': return fail("?+* follows nothing");
    case '\\':
        if (*parse == '\0')
            return fail("trailing \\");
        // The character after a backslash is taken literally whatever it is, so \d means the
        // letter d.
        ret = node(EXACTLY);
        byte(static_cast<unsigned char>(*parse++));
        byte(0);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    default: {
        parse--;
        size_t len = std::strcspn(parse, META);
        if (len == 0)
            return fail("internal error: strcspn 0");
        // For abc* this leaves "ab" as one literal; the next call to atom picks up c alone and
        // piece applies the star to it.
        if (len > 1 && ismult(parse[len]))
            len--;  // the operator applies to the last character alone
        *flagp |= HASWIDTH;
        // One character is what repeat relies on, since it compares only the first byte of an
        // EXACTLY operand.
        if (len == 1)
            *flagp |= SIMPLE;
        ret = node(EXACTLY);
        for (size_t i = 0; i < len; i++)
            byte(static_cast<unsigned char>(*parse++));
        byte(0);
        break;
    }
    }
    return ret;
}

// ---- matching

struct matcher {
    // Receives the group positions through startp and endp, which point into the subject, so they
    // are usable only while that text stays in place.
    zaregexp* prog;
    const unsigned char* code;  // the program bytes
    int size;
    const char* bol;    // start of the subject
    const char* input;  // current position
    // Counted over all start positions of one zaregexec call, not afresh for each.
    long steps = 0;
    int depth = 0;
    bool abandoned = false;  // an error or the budget ended the match

    int next(int p) const
    {
        const int off = ((code[p + 1] & 0x7f) << 8) | code[p + 2];
        if (off == 0)
            return -1;
        return code[p] == BACK ? p - off : p + off;
    }
    // For BRANCH, STAR and PLUS the same position holds a node instead of text.
    const char* operand(int p) const { return reinterpret_cast<const char*>(code + p + 3); }

    bool fail(const char* msg)
    {
        // Reports once. From then on abandoned makes each further match call return false, so the
        // recursion unwinds without trying other choices.
        if (!abandoned)
            rex_error(msg);
        abandoned = true;
        return false;
    }
    bool spend(long n)
    {
        steps += n;
        if (steps > MAXSTEPS)
            return fail("regexp too big");
        return true;
    }

    // strchr also finds the terminating NUL, so the end of the subject has to be excluded first.
    bool inset(const char* set, char ch) const { return ch != '\0' && std::strchr(set, ch) != nullptr; }

    // How many times the simple node at p repeats at the current position.
    long repeat(int p)
    {
        const char* scan = input;
        const char* opnd = operand(p);
        switch (code[p]) {
        case ANY: scan += std::strlen(scan); break;
        case EXACTLY:
            while (*scan != '\0' && *opnd == *scan)
                scan++;
            break;
        case ANYOF:
            while (*scan != '\0' && std::strchr(opnd, *scan) != nullptr)
                scan++;
            break;
        case ANYBUT:
            while (*scan != '\0' && std::strchr(opnd, *scan) == nullptr)
                scan++;
            break;
        default: fail("internal error: bad call of regrepeat"); return 0;
        }
        const long n = scan - input;
        // May set abandoned; the caller tests that flag instead of a return value here.
        spend(n);
        input = scan;
        return n;
    }

    bool match(int p);
    bool trymatch(const char* at)
    {
        input = at;
        for (int i = 0; i < ZAREG_NSUBEXP; i++) {
            prog->startp[i] = nullptr;
            prog->endp[i] = nullptr;
        }
        // Node 1 is the first one after the check byte. On success input is where the match ended,
        // which becomes the end of group 0.
        if (match(1)) {
            prog->startp[0] = at;
            prog->endp[0] = input;
            return true;
        }
        return false;
    }
};

// Keeps the recursion depth of the matcher.
struct depthguard {
    int& d;
    explicit depthguard(int& depth) : d(depth) { ++d; }
    ~depthguard() { --d; }
};

// Walks the chain in a loop and recurses only where something must be remembered: a choice, a
// repeat count or a group position. True means the whole rest of the program matched from here.
// After false, input may have moved, so a caller with another option restores it.
bool matcher::match(int p)
{
    if (abandoned)
        return false;
    depthguard dg(depth);
    if (depth > MAXDEPTH)
        return fail("regexp too big");
    int scan = p;
    while (scan >= 0 && scan < size) {
        if (!spend(1))
            return false;
        int nx = next(scan);
        const unsigned char op = code[scan];
        switch (op) {
        case BOL:
            if (input != bol)
                return false;
            break;
        case EOL:
            if (*input != '\0')
                return false;
            break;
        case ANY:
            if (*input == '\0')
                return false;
            input++;
            break;
        case EXACTLY: {
            const char* opnd = operand(scan);
            const size_t len = std::strlen(opnd);
            if (*opnd != *input || std::strncmp(opnd, input, len) != 0)
                return false;
            input += len;
            break;
        }
        case ANYOF:
            if (!inset(operand(scan), *input))
                return false;
            input++;
            break;
        case ANYBUT:
            if (*input == '\0' || inset(operand(scan), *input))
                return false;
            input++;
            break;
        case NOTHING:
        case BACK: break;
        case BRANCH:
            if (nx < 0 || code[nx] != BRANCH) {
                nx = scan + 3;  // one alternative: no choice to remember
            } else {
                do {
                    const char* save = input;
                    // The chain behind this alternative runs on past the group to END, so success
                    // here is success for the entire pattern and the remaining alternatives are
                    // not needed.
                    if (match(scan + 3))
                        return true;
                    if (abandoned)
                        return false;
                    input = save;
                    scan = next(scan);
                } while (scan >= 0 && code[scan] == BRANCH);
                return false;
            }
            break;
        case STAR:
        case PLUS: {
            // Longest count first; skip counts where the rest cannot begin.
            const char nextch = (nx >= 0 && code[nx] == EXACTLY) ? *operand(nx) : '\0';
            const long min = op == STAR ? 0 : 1;
            const char* save = input;
            long no = repeat(scan + 3);
            if (abandoned)
                return false;
            // For a*ab on "aaab" three a's are taken and the next character is b, not the a that
            // must follow. With two taken the rest is "ab" and matches.
            while (no >= min) {
                if (!spend(1))
                    return false;
                if (nextch == '\0' || *input == nextch) {
                    if (match(nx))
                        return true;
                    if (abandoned)
                        return false;
                }
                no--;
                input = save + no;
            }
            return false;
        }
        case END: return true;
        default:
            if (op > OPEN && op < OPEN + ZAREG_NSUBEXP) {
                const int no = op - OPEN;
                const char* save = input;
                // The rest is matched before the position is stored, so a path that fails stores
                // nothing.
                if (!match(nx))
                    return false;
                // The innermost call returns first, so the last round of a repeated group sets the
                // position and earlier rounds find it filled: (a|b)* on "ab" gives "b" for group
                // 1.
                if (prog->startp[no] == nullptr)
                    prog->startp[no] = save;
                return true;
            }
            if (op > CLOSE && op < CLOSE + ZAREG_NSUBEXP) {
                const int no = op - CLOSE;
                const char* save = input;
                if (!match(nx))
                    return false;
                if (prog->endp[no] == nullptr)
                    prog->endp[no] = save;
                return true;
            }
            return fail("regexp corruption");
        }
        scan = nx;
    }
    // A sound program leaves the loop through END; getting here means a link led outside the code.
    return fail("corrupted pointers");
}

}  // namespace

// Errors are only printed. Callers see a null program or a 0 from zaregexec, so a match given up
// for its budget returns the same value as no match.
void rex_error(const char* msg)
{
    out_classguard guard;
    out_applyclass(OUT_ERROR);
    out_text(std::string("regexp(3): ") + msg);
    out_nl();
}

// For the pattern ab the program is 13 bytes: the check byte, BRANCH at 1 with link 9, EXACTLY at
// 4 with link 6 and operand "ab", and END at 10. The caller owns the result; it is null after an
// error.
std::unique_ptr<zaregexp> zaregcomp(const char* pattern)
{
    if (pattern == nullptr) {
        rex_error("NULL argument to zaregcomp");
        return nullptr;
    }
    compiler cc;
    cc.parse = pattern;
    cc.code.push_back(MAGIC);
    int flags = 0;
    if (cc.reg(false, &flags) < 0 || cc.failed)
        return nullptr;
    // Links wrap beyond 15 bits, so an oversized program must be dropped before anything follows
    // them.
    if (cc.code.size() >= static_cast<size_t>(MAXPROG)) {
        rex_error("regexp too big");
        return nullptr;
    }
    auto prog = std::make_unique<zaregexp>();
    prog->program = std::move(cc.code);
    const std::vector<unsigned char>& code = prog->program;
    cc.code.clear();

    // Start-up hints, when the pattern has a single top-level alternative.
    compiler view;
    view.code = code;
    const int first = 1;
    const int after = view.next(first);
    // If the first BRANCH leads straight to END there is no other alternative, and what its
    // contents demand holds for each match.
    if (after >= 0 && code[static_cast<size_t>(after)] == END) {
        int scan = first + 3;
        if (code[static_cast<size_t>(scan)] == EXACTLY)
            prog->regstart = code[static_cast<size_t>(scan) + 3];
        else if (code[static_cast<size_t>(scan)] == BOL)
            prog->reganch = 1;
        if (flags & SPSTART) {
            int longest = -1;
            size_t len = 0;
            // Follows only the top-level chain, so literals inside groups or under a repetition,
            // which might not be needed, are passed over. For a*foo the longest literal found is
            // "foo".
            for (; scan >= 0; scan = view.next(scan)) {
                if (code[static_cast<size_t>(scan)] != EXACTLY)
                    continue;
                const size_t l = std::strlen(reinterpret_cast<const char*>(code.data() + scan + 3));
                if (l >= len) {
                    longest = scan + 3;
                    len = l;
                }
            }
            prog->regmust = longest;
            prog->regmlen = static_cast<int>(len);
        }
    }
    return prog;
}

int zaregexec(zaregexp* prog, const char* subject)
{
    if (prog == nullptr || subject == nullptr) {
        rex_error("NULL argument to zaregexec");
        return 0;
    }
    if (prog->program.empty() || prog->program[0] != MAGIC) {
        rex_error("corrupted regexp");
        return 0;
    }
    const char* code = reinterpret_cast<const char*>(prog->program.data());
    if (prog->regmust >= 0 && std::strstr(subject, code + prog->regmust) == nullptr)
        return 0;
    matcher m;
    m.prog = prog;
    m.code = prog->program.data();
    m.size = static_cast<int>(prog->program.size());
    m.bol = subject;
    // A pattern starting with ^ can match only at the beginning, so one attempt is enough.
    if (prog->reganch)
        return m.trymatch(subject) ? 1 : 0;
    const char* s = subject;
    if (prog->regstart != 0) {
        while ((s = std::strchr(s, static_cast<char>(prog->regstart))) != nullptr) {
            if (m.trymatch(s))
                return 1;
            if (m.abandoned)
                return 0;
            s++;
        }
        return 0;
    }
    do {
        if (m.trymatch(s))
            return 1;
        if (m.abandoned)
            return 0;
    } while (*s++ != '\0');
    return 0;
}

// ---- the expression functions

namespace {

// The cached program for pattern re, compiling it when the text differs.
zaregexp* rex_program(const char* re)
{
    rex_state_t& st = rex_state;
    // The program is tested as well as the text, since an empty pattern equals the cleared cache.
    // The returned pointer belongs to the cache and lasts until a different pattern is asked for.
    if (st.prog && st.pattern == re)
        return st.prog.get();
    st.prog.reset();
    st.pattern.clear();
    st.prog = zaregcomp(re);
    if (st.prog)
        st.pattern = re;
    return st.prog.get();
}

}  // namespace

double expr_regexm(const char* s, const char* re)
{
    rex_state_t& st = rex_state;
    zaregexp* prog = rex_program(re);
    if (prog == nullptr) {
        st.havesubject = false;
        return 0;
    }
    // The subject is copied into the shared state because the group positions point into it and
    // regexs reads them in a later call.
    st.subject.assign(s, strnlen(s, EXPR_STRMAX));
    st.havesubject = true;
    return zaregexec(prog, st.subject.c_str()) ? 1 : 0;
}

void expr_regexr(char* result, const char* s1, const char* re, const char* s2)
{
    rex_state_t& st = rex_state;
    // The match below overwrites the cached program's group positions, so regexs must not answer
    // from an earlier regexm; it asks for a new one instead.
    st.havesubject = false;
    st.subject.clear();
    const std::string subj(s1, strnlen(s1, EXPR_STRMAX));
    const std::string repl(s2, strnlen(s2, EXPR_STRMAX));
    std::string out = subj;
    zaregexp* prog = rex_program(re);
    if (prog != nullptr && zaregexec(prog, subj.c_str())) {
        const size_t b = static_cast<size_t>(prog->startp[0] - subj.c_str());
        const size_t e = static_cast<size_t>(prog->endp[0] - subj.c_str());
        // Replaces the first match only: "banana" with pattern an and replacement X has b = 1 and
        // e = 3 and becomes "bXana".
        out = subj.substr(0, b) + repl + subj.substr(e);
        // The positions pointed into this local copy.
        for (int i = 0; i < ZAREG_NSUBEXP; i++)
            prog->startp[i] = prog->endp[i] = nullptr;
    }
    if (out.size() > static_cast<size_t>(EXPR_STRMAX))
        out.resize(EXPR_STRMAX);
    // result is first written here, from local data, so it may be the same buffer as an input. It
    // needs room for EXPR_STRMAX characters and the NUL.
    std::memcpy(result, out.data(), out.size());
    result[out.size()] = '\0';
}

void expr_regexs(char* result, double n)
{
    rex_state_t& st = rex_state;
    // Leaves an empty string on each of the error returns below.
    result[0] = '\0';
    // Bounds n before the cast to int. Values such as -3 pass this wider test, so a missing regexm
    // is reported ahead of their bad group number.
    if (math_ismissing(n) || !(n > -10 && n <= 10)) {
        err_numlist(125, true);
        return;
    }
    if (!st.prog || !st.havesubject) {
        out_text("a regular expression match function must be executed prior to retrieving a subexpression");
        out_nl();
        err_required("regexm");
        return;
    }
    // Fractions are cut toward zero: 1.9 asks for group 1, and -0.5 for group 0, the whole match.
    const double t = std::trunc(n);
    const int i = static_cast<int>(t);
    if (t < 0 || t > 9 || st.prog->startp[i] == nullptr || st.prog->endp[i] == nullptr) {
        err_numlist(125, true);
        return;
    }
    size_t len = static_cast<size_t>(st.prog->endp[i] - st.prog->startp[i]);
    if (len > static_cast<size_t>(EXPR_STRMAX))
        len = EXPR_STRMAX;
    std::memcpy(result, st.prog->startp[i], len);
    result[len] = '\0';
}
