// Renders markup into a private context and keeps every finished line.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "qtx_impl.h"
#include "zanto/output/qtx.h"

// Captures what a qtx context renders so that tests can inspect it line by line. A renderer owns
// one context and registers its sink there; markup passed to write() goes into the context, and
// the sink copies each finished line record into lines. Since a rendered_line holds its own bytes,
// its accessors decode styles, links and extras at any later time. The sink also logs the codes it
// receives and answers the prompts from keys, which a test fills before writing.
struct rendered_line {
    std::string text;   // bytes as rendered
    std::string plain;  // line-drawing characters as "-", "|", "+"
    std::vector<unsigned char> rec;
    const qtx_line* line() const { return reinterpret_cast<const qtx_line*>(rec.data()); }
    // Style byte of the character at column c.
    std::uint8_t style_at(int c) const
    {
        // The first byte is the number of runs less one; from byte 2 on come pairs of style and
        // exclusive end column. With ends 2 and 4, column 2 belongs to the second run.
        const unsigned char* runs = qtx_line_runs(line());
        int n = runs[0] + 1, start = 0;
        for (int i = 0; i < n; ++i) {
            int end = runs[3 + 2 * i];
            if (c >= start && c < end)
                return runs[2 + 2 * i];
            start = end;
        }
        // Columns outside the runs give 0.
        return 0;
    }
    struct link {
        int start, end, kind;
        std::string cmd;
    };
    std::vector<link> links() const
    {
        std::vector<link> out;
        const unsigned char* l = qtx_line_links(line());
        const unsigned char* e = l + 1;
        for (int i = 0; i < l[0]; ++i) {
            out.push_back({e[0], e[1], e[2], reinterpret_cast<const char*>(e + 4)});
            // The fourth byte is the size of the command, which must count its terminating zero
            // for the step to land on the next link.
            e += 4 + e[3];
        }
        return out;
    }
    std::vector<std::string> extras() const
    {
        std::vector<std::string> out;
        // The extras are zero-terminated strings one after another, closed by an empty one.
        for (const char* p = qtx_line_extras(line()); *p; p += std::strlen(p) + 1)
            out.emplace_back(p);
        return out;
    }
};

class renderer {
public:
    explicit renderer(int linesize = 79)
    {
        ctx = qtx_create();
        qtx_setlinesize(ctx, linesize);
        qtx_setcallback(ctx, &renderer::sink, this);
    }
    ~renderer()
    {
        // Detached first, so that closing cannot call back into an object being destroyed.
        qtx_setcallback(ctx, nullptr, nullptr);
        qtx_close(ctx);
    }
    // A copy would close the same context twice, and the sink would still point at the first
    // object.
    renderer(const renderer&) = delete;
    renderer& operator=(const renderer&) = delete;

    renderer& write(const std::string& s)
    {
        qtx_write(ctx, s.data(), static_cast<int>(s.size()));
        return *this;
    }
    // Finished lines' plain text joined with "\n", each line ended.
    std::string plain() const
    {
        std::string s;
        for (const auto& l : lines)
            s += l.plain + "\n";
        return s;
    }
    // Renders markup followed by a newline and returns the plain text.
    std::string show(const std::string& s)
    {
        write(s);
        write("\n");
        return plain();
    }

    qtx_context* ctx;
    std::vector<rendered_line> lines;
    std::vector<int> codes;
    int more_calls = 0;
    std::vector<int> more_after;  // number of lines delivered when each prompt came
    std::vector<int> keys;        // keys to answer at the prompt, in turn

private:
    static int sink(void* user, const qtx_line* line, int code)
    {
        auto* self = static_cast<renderer*>(user);
        self->codes.push_back(code);
        if (code == QTX_SINK_LINE && line) {
            rendered_line r;
            const unsigned char* b = qtx_line_bytes(line);
            r.rec.assign(b, b + qtx_line_total(line));
            r.text = qtx_line_text(line);
            std::string p = r.text;
            // Box characters are replaced in the copy p; r.text keeps the rendered bytes.
            if (qtx_hasbox(qtx_line_runs(line)))
                qtx_asciibox(qtx_line_runs(line), p.data());
            r.plain = p;
            self->lines.push_back(std::move(r));
        } else if (code == QTX_SINK_MORE) {
            // The count before this prompt picks the key; once keys runs out, a blank is answered.
            int k = self->more_calls < static_cast<int>(self->keys.size()) ? self->keys[self->more_calls] : ' ';
            self->more_calls++;
            self->more_after.push_back(static_cast<int>(self->lines.size()));
            return k;
        }
        return 0;
    }
};
