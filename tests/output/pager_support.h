// Shared pieces of the paginator and PostScript tests: rendered line records
// made from markup, and a device that records the requests it receives.
#pragma once
#include <string>
#include <vector>

#include "zanto/output/pager.h"
#include "zanto/output/qtx.h"

namespace pagertest {

using record = std::vector<unsigned char>;

// The finished lines of rendering the markup at the given line size.
inline std::vector<record> render_lines(const std::string& markup, int linesize = 200)
{
    std::vector<record> out;
    qtx_context* ctx = qtx_create();
    qtx_setcallback(
        ctx,
        [](void* user, const qtx_line* l, int code) {
            if (code == QTX_SINK_LINE && l) {
                auto* v = static_cast<std::vector<record>*>(user);
                const auto* b = qtx_line_bytes(l);
                v->emplace_back(b, b + qtx_line_total(l));
            }
            return 0;
        },
        &out);
    qtx_setlinesize(ctx, linesize);
    qtx_write(ctx, markup);
    qtx_close(ctx);
    return out;
}

inline const qtx_line* as_line(const record& r) { return reinterpret_cast<const qtx_line*>(r.data()); }

// One request the device received, with the text of its line.
struct request {
    int code;
    std::string text;
    bool operator==(const request&) const = default;
};

struct recorder {
    std::vector<request> got;
    int width = 79, length = 60, left = 8, top = 2;
    int cancel_at = 0;  // answer -9999 to this request code
    static int device(void* data, const qtx_line* l, int code)
    {
        auto* r = static_cast<recorder*>(data);
        r->got.push_back({code, l ? qtx_line_text(l) : ""});
        switch (code) {
        case PAGER_WIDTH: return r->width;
        case PAGER_LENGTH: return r->length;
        case PAGER_LEFT: return r->left;
        case PAGER_TOP: return r->top;
        default: return code == r->cancel_at ? PAGER_CANCEL : 0;
        }
    }
    // The codes received, in order.
    std::vector<int> codes() const
    {
        std::vector<int> c;
        for (const request& q : got)
            c.push_back(q.code);
        return c;
    }
    int count(int code) const
    {
        int n = 0;
        for (const request& q : got)
            n += q.code == code;
        return n;
    }
};

}  // namespace pagertest
