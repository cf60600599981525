// The print paginator: rendered lines become pages for a page device.  Each
// page starts with a header (title, date and time, page number); command
// lines can be numbered in the left margin; a page break is chosen within the
// last 12 lines of a page so that a command and its output, or a paragraph,
// are not split when that can be helped.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/output/pager.h"
#include "zanto/platform/platform.h"
#include "zanto/output/qtx.h"

namespace {

constexpr int HOLD = 12;  // lines held near the end of a page

// The process-wide hold area (one job at a time); lines are copied whole,
// nothing is allocated per line.
struct hold_area {
    unsigned char slot[HOLD][QTX_LINEBUF];
};
hold_area out_pagerhold;

enum : int { NEW = 0, OPEN = 1, DOCUMENT = 2, PAGE = 3, CLOSED = 4, CANCELLED = 5 };

bool done(const out_pager* p) { return p->state == CLOSED || p->state == CANCELLED; }

const qtx_line* as_line(const unsigned char* bytes) { return reinterpret_cast<const qtx_line*>(bytes); }

bool is_command(const qtx_line* l)
{
    const char* t = qtx_line_text(l);
    return t[0] == '.' && t[1] == ' ';
}

bool is_empty(const qtx_line* l) { return qtx_line_text(l)[0] == '\0'; }

// The qtx directive `newpage` leaves a form feed in the line's first extra string.
bool breaks_page(const qtx_line* l) { return std::strchr(qtx_line_extras(l), '\f') != nullptr; }

void finish(out_pager* p);

// Sends a request; a cancel of any request but the geometry queries, the end
// of the document and the closing notice finishes the job at once.
int send(out_pager* p, int request, const qtx_line* line = nullptr)
{
    const int r = p->device(p->device_data, line, request);
    const bool may_cancel =
        request != PAGER_ENDDOC && request != PAGER_CLOSED && (request < PAGER_LENGTH || request > PAGER_LEFT);
    if (r == PAGER_CANCEL && may_cancel && !done(p))
        finish(p);
    return r;
}

// Ends the page: request 1007; unless the job was cancelled, the next line
// starts a new page.
void end_page(out_pager* p)
{
    send(p, PAGER_ENDPAGE);
    if (!done(p)) {
        p->body_lines = 0;
        p->state = DOCUMENT;
    }
}

void finish(out_pager* p)
{
    switch (p->state) {
    case NEW:
    case CANCELLED: p->state = CANCELLED; return;
    case OPEN:
        p->state = CLOSED;
        p->device(p->device_data, nullptr, PAGER_CLOSED);
        return;
    case PAGE:
        // An answer of -9999 counts as the end of the page all the same.
        p->device(p->device_data, nullptr, PAGER_ENDPAGE);
        [[fallthrough]];
    case DOCUMENT:
        p->state = CLOSED;
        p->device(p->device_data, nullptr, PAGER_ENDDOC);
        p->device(p->device_data, nullptr, PAGER_CLOSED);
        return;
    case CLOSED: p->device(p->device_data, nullptr, PAGER_CLOSED); return;
    }
}

// Renders text through the pager's own context; the line it finishes is in
// header_line afterwards.
const qtx_line* render(out_pager* p, const std::string& text, bool markup)
{
    std::memset(p->header_line, 0, 16);
    if (markup)
        qtx_write(p->header_ctx, text);
    else
        qtx_writeplain(p->header_ctx, text);
    return as_line(p->header_line);
}

int header_sink(void* user, const qtx_line* line, int code)
{
    auto* p = static_cast<out_pager*>(user);
    if (code == QTX_SINK_LINE && line) {
        const unsigned n = qtx_line_total(line);
        if (n <= sizeof p->header_line)
            std::memcpy(p->header_line, line, n);
    }
    return 0;
}

const char* const weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// The header line: with the title when it has at most 79 characters and the
// line fits the page, else without it, else the page number alone, else empty.
std::string header_text(const out_pager* p)
{
    plat_tm t{};
    plat_localtime(t);
    const char* wday = t.wday >= 0 && t.wday <= 6 ? weekdays[t.wday] : "";
    const char* month = t.month >= 1 && t.month <= 12 ? months[t.month - 1] : "Illegal month";
    const int page = p->pages + 1;
    char buf[400];
    const std::size_t width = static_cast<std::size_t>(p->width);
    if (strnlen(p->title, sizeof p->title) <= 79) {
        std::snprintf(buf, sizeof buf, "%s  %s %s %i %02i:%02i:%02i %i   Page %i\n", p->title, wday, month, t.day,
                      t.hour, t.minute, t.second, t.year, page);
        if (std::strlen(buf) <= width)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%s %s %i %02i:%02i:%02i %i   Page %i\n", wday, month, t.day, t.hour, t.minute,
                  t.second, t.year, page);
    if (std::strlen(buf) <= width)
        return buf;
    std::snprintf(buf, sizeof buf, "Page %i\n", page);
    if (std::strlen(buf) <= width)
        return buf;
    return "\n";
}

// The identification block of the first page: the user and the project,
// right-aligned, their values padded to 21 columns.
void identification(out_pager* p)
{
    send(p, PAGER_LINE, render(p, "\n", false));
    const struct {
        const char* text;
        const char* form;
    } rows[] = {{p->user, "{right:    User: %s{space %i}}\n"}, {p->project, "{right: Project: %s{space %i}}\n"}};
    for (const auto& r : rows) {
        if (done(p))
            return;
        const int n = static_cast<int>(strnlen(r.text, 80));
        if (n == 0 || n + 10 >= p->width)
            continue;
        char buf[200];
        std::snprintf(buf, sizeof buf, r.form, std::string(r.text, static_cast<std::size_t>(n)).c_str(), 21 - n);
        send(p, PAGER_LINE, render(p, buf, true));
    }
}

void page_top(out_pager* p)
{
    if (p->state == OPEN) {
        p->state = DOCUMENT;
        send(p, PAGER_BEGINDOC);
        if (done(p))
            return;
    }
    if (p->length > 0) {
        const qtx_line* header = render(p, header_text(p), false);
        p->state = PAGE;
        send(p, PAGER_BEGINPAGE, header);
        if (done(p))
            return;
    }
    ++p->pages;
    if (p->pages == 1 && p->ident && p->width > 40)
        identification(p);
}

void place(out_pager* p, const qtx_line* line)
{
    if (done(p))
        return;
    // A page-break request ends a page that has lines on it.
    if (breaks_page(line) && p->body_lines > 0) {
        end_page(p);
        if (done(p))
            return;
    }
    if (p->body_lines == 0) {
        page_top(p);
        if (done(p))
            return;
    }
    if (is_command(line)) {
        if (p->left >= 4) {
            char num[32];
            std::snprintf(num, sizeof num, "{txt}%i\n", p->next_command);
            send(p, PAGER_CMDNUMBER, render(p, num, true));
        }
        ++p->next_command;
        if (done(p))
            return;
    }
    send(p, PAGER_LINE, line);
    if (!done(p))
        ++p->body_lines;
}

// Places the held lines, ending the page before the first held command line,
// else after the last held empty line, else after them all.
void break_held(out_pager* p)
{
    const int n = p->held;
    p->held = 0;
    int at = -1;
    for (int i = 0; i < n && at < 0; ++i)
        if (is_command(as_line(out_pagerhold.slot[i])))
            at = i;
    if (at < 0)
        for (int i = n - 1; i >= 0 && at < 0; --i)
            if (is_empty(as_line(out_pagerhold.slot[i])))
                at = i + 1;
    if (at < 0)
        at = n;
    for (int i = 0; i < at; ++i)
        place(p, as_line(out_pagerhold.slot[i]));
    if (!done(p))
        end_page(p);
    for (int i = at; i < n; ++i)
        place(p, as_line(out_pagerhold.slot[i]));
}

void feed(out_pager* p, const qtx_line* line)
{
    if (done(p) || !line)
        return;
    if (p->length > 0 && p->body_lines >= p->length - HOLD) {
        if (breaks_page(line)) {
            break_held(p);
            place(p, line);
            return;
        }
        const unsigned n = qtx_line_total(line);
        if (n > QTX_LINEBUF)
            return;
        std::memcpy(out_pagerhold.slot[p->held], line, n);
        if (++p->held == HOLD)
            break_held(p);
        return;
    }
    place(p, line);
}

void end_input(out_pager* p)
{
    const int n = p->held;
    p->held = 0;
    for (int i = 0; i < n; ++i)
        place(p, as_line(out_pagerhold.slot[i]));
    finish(p);
}

}  // namespace

bool out_pageropen(qtx_context* source, out_pager* p, out_pagerdev device, void* device_data, int width, int length,
                   int left, int top, bool ident)
{
    p->state = NEW;
    p->ident = ident;
    p->device = device;
    p->device_data = device_data;
    p->header_ctx = nullptr;
    if (device(device_data, nullptr, PAGER_OPEN) == PAGER_CANCEL) {
        p->state = CANCELLED;
        return true;
    }
    p->state = OPEN;
    if (width == -1)
        width = device(device_data, nullptr, PAGER_WIDTH);
    if (width < 20 || width > 255)
        width = 79;
    if (length == -1)
        length = device(device_data, nullptr, PAGER_LENGTH);
    if (length <= HOLD)
        length = 0;
    if (left == -1)
        left = device(device_data, nullptr, PAGER_LEFT);
    if (top == -1)
        top = device(device_data, nullptr, PAGER_TOP);
    p->width = width;
    p->length = length;
    p->left = left;
    p->top = top;
    p->next_command = 1;
    p->body_lines = 0;
    p->held = 0;
    p->pages = 0;
    if (source) {
        qtx_setcallback(source, out_pagerline, p);
        qtx_setlinesize(source, width);
    }
    p->header_ctx = qtx_create();
    if (!p->header_ctx) {
        p->state = CANCELLED;  // no memory for the job's own context
        return false;
    }
    qtx_setcallback(p->header_ctx, header_sink, p);
    qtx_setlinesize(p->header_ctx, width);
    return true;
}

int out_pagerline(void* pager, const qtx_line* line, int code)
{
    auto* p = static_cast<out_pager*>(pager);
    if (code == QTX_SINK_LINE)
        feed(p, line);
    else if (code == QTX_SINK_CLOSE || code == PAGER_ENDDOC)
        end_input(p);
    return 0;
}

void out_pagerclose(out_pager* p)
{
    finish(p);
    if (p->header_ctx) {
        qtx_close(p->header_ctx);
        p->header_ctx = nullptr;
    }
}
