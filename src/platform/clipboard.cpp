// The clipboard's text as a stream (see zanto/platform/clipboard.h): the window
// layer's clipboard through clip_hooks once the front end has installed
// them, else one text held in the process.
#include "zanto/platform/clipboard.h"

#include <cstring>

namespace {

struct clip_state_t {
    bool has_text = false;  // the clipboard holds text (possibly empty)
    std::string text;
    bool open = false;    // the read stream is open
    std::size_t pos = 0;  // its read position
};
clip_state_t clip_state;

}  // namespace

clip_hooks_t clip_hooks;

void clip_settext(const char* text, std::size_t n)
{
    clip_state.text.assign(text != nullptr ? text : "", text != nullptr ? n : 0);
    clip_state.has_text = true;
    clip_state.pos = 0;
    if (clip_hooks.set)
        clip_hooks.set(clip_state.text.data(), clip_state.text.size());
}

void clip_clear()
{
    clip_state.text.clear();
    clip_state.has_text = false;
    clip_state.pos = 0;
    if (clip_hooks.clear)
        clip_hooks.clear();
}

bool dedit_clipopen(int format)
{
    if (format != CLIP_TEXT)
        return false;
    // The stream reads what the clipboard holds now.
    if (clip_hooks.get)
        clip_state.has_text = clip_hooks.get(clip_state.text);
    if (!clip_state.has_text)
        return false;
    // The stream's length ends at the text's first NUL byte.
    if (const std::size_t nul = clip_state.text.find('\0'); nul != std::string::npos)
        clip_state.text.resize(nul);
    clip_state.open = true;
    clip_state.pos = 0;
    return true;
}

std::size_t dedit_clipread(void* buf, std::size_t n)
{
    if (buf != nullptr && n > 0)
        static_cast<char*>(buf)[0] = '\0';
    if (!clip_state.open || buf == nullptr)
        return 0;
    const std::size_t left = clip_state.text.size() - clip_state.pos;
    if (n > left)
        n = left;
    std::memcpy(buf, clip_state.text.data() + clip_state.pos, n);
    clip_state.pos += n;
    return n;
}

void dedit_clipseek(long offset, int origin)
{
    if (!clip_state.open)
        return;
    const long size = static_cast<long>(clip_state.text.size());
    // From the end the offset is ignored; a position outside the text leaves
    // the stream where it was.
    const long p = origin == 2 ? size : (origin == 1 ? static_cast<long>(clip_state.pos) : 0) + offset;
    if (p < 0 || p > size)
        return;
    clip_state.pos = static_cast<std::size_t>(p);
}

void dedit_clipclose()
{
    clip_state.open = false;
    clip_state.pos = 0;
}
