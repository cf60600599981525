// Texts in a system font: the face that fontconfig chooses for the graph's
// font face, drawn as monochrome FreeType glyphs (exactly one colour per
// pixel, no smoothing) and turned by the escapement about the anchor.
// Faces are loaded once and kept for the process.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "zanto/render/gdev.h"

struct gdev_fontface {
    FT_Face face = nullptr;
    std::string file;
    int upem = 1;                       // font units per em
    int winascent = 0, windescent = 0;  // font units
};

namespace {

constexpr int face_max = 31;  // characters of a face name that count
constexpr int em_max = 8192;  // largest em drawn, pixels

class font_library {
public:
    ~font_library()
    {
        for (auto& [key, f] : byfile_)
            if (f->face)
                FT_Done_Face(f->face);
        if (ft_)
            FT_Done_FreeType(ft_);
    }

    // The face for a family name, nullptr when none can be loaded; style
    // bit 1 asks for the bold weight, bit 2 for the italic slant.
    gdev_fontface* face(const std::string& family, int style = 0)
    {
        const std::string key = style ? family + '\n' + std::to_string(style) : family;
        auto it = byname_.find(key);
        if (it != byname_.end())
            return it->second;
        gdev_fontface* f = load(family, style);
        if (!f && style)
            f = face(family);  // the family's regular face
        else if (!f && !family.empty())
            f = face("");  // the default face of fontconfig
        byname_[key] = f;
        return f;
    }

private:
    bool init()
    {
        if (tried_)
            return ft_ != nullptr;
        tried_ = true;
        if (!FcInit())
            return false;
        if (FT_Init_FreeType(&ft_))
            ft_ = nullptr;
        return ft_ != nullptr;
    }

    // fontconfig's choice for the family: the name is a family value of the
    // pattern, never parsed, so ':' or '=' in it cannot add properties.
    bool match(const std::string& family, int style, std::string* file, int* index)
    {
        FcPattern* p = FcPatternCreate();
        if (!p)
            return false;
        if (!family.empty())
            FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        if (style & 1)
            FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_BOLD);
        if (style & 2)
            FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ITALIC);
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult r = FcResultNoMatch;
        FcPattern* m = FcFontMatch(nullptr, p, &r);
        FcPatternDestroy(p);
        if (!m)
            return false;
        FcChar8* name = nullptr;
        bool ok = FcPatternGetString(m, FC_FILE, 0, &name) == FcResultMatch && name;
        if (ok) {
            *file = reinterpret_cast<const char*>(name);
            if (FcPatternGetInteger(m, FC_INDEX, 0, index) != FcResultMatch)
                *index = 0;
        }
        FcPatternDestroy(m);
        return ok;
    }

    gdev_fontface* load(const std::string& family, int style)
    {
        if (!init())
            return nullptr;
        std::string file;
        int index = 0;
        if (!match(family, style, &file, &index))
            return nullptr;
        const std::string key = file + '\n' + std::to_string(index);
        auto it = byfile_.find(key);
        if (it != byfile_.end())
            return it->second.get();
        auto f = std::make_unique<gdev_fontface>();
        if (FT_New_Face(ft_, file.c_str(), index, &f->face) || !FT_IS_SCALABLE(f->face)) {
            if (f->face)
                FT_Done_Face(f->face);
            return nullptr;
        }
        f->file = file;
        f->upem = f->face->units_per_EM > 0 ? f->face->units_per_EM : 1000;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            f->winascent = os2->usWinAscent;
            f->windescent = os2->usWinDescent;
        } else {
            f->winascent = f->face->ascender;
            f->windescent = -f->face->descender;
        }
        gdev_fontface* out = f.get();
        byfile_[key] = std::move(f);
        return out;
    }

    FT_Library ft_ = nullptr;
    bool tried_ = false;
    std::map<std::string, gdev_fontface*> byname_;
    std::map<std::string, std::unique_ptr<gdev_fontface>> byfile_;
};

font_library& library()
{
    static font_library lib;
    return lib;
}

int scaled(long units, int em, int upem) { return static_cast<int>(std::lround(double(units) * em / upem)); }

// The face at the font's em size; false when it cannot be sized.
bool sized(const gdev_font* f)
{
    return f && f->face && f->em > 0 && FT_Set_Pixel_Sizes(f->face->face, 0, static_cast<FT_UInt>(f->em)) == 0;
}

// A glyph with ink: a blank comes back as an empty bitmap of one pixel.
bool inked(const FT_Bitmap& b)
{
    const std::size_t n = std::size_t(b.rows) * std::size_t(b.pitch);
    for (std::size_t i = 0; i < n; ++i)
        if (b.buffer[i])
            return true;
    return false;
}

}  // namespace

bool gdev_fontselect(gdev_font* f, const char* face, int height, int escapement)
{
    return gdev_fontselectstyle(f, face, height, escapement, false, false);
}

bool gdev_fontselectstyle(gdev_font* f, const char* face, int height, int escapement, bool bold, bool italic)
{
    const std::string name(face ? face : "", face ? strnlen(face, face_max) : 0);
    *f = gdev_font{};
    f->face = library().face(name, (bold ? 1 : 0) | (italic ? 2 : 0));
    f->angle = escapement;
    if (!f->face)
        return false;
    const gdev_fontface& ff = *f->face;
    // A negative height is the em size; a positive one the cell
    // (ascent + descent), as font heights go.
    if (height < 0)
        f->em = -height;
    else if (height > 0)
        f->em = static_cast<int>(std::lround(double(height) * ff.upem / (ff.winascent + ff.windescent)));
    // A glyph is rendered whole before it is clipped: an em beyond 8192
    // pixels (8 MB a glyph) is drawn at 8192.
    f->em = std::min(f->em, em_max);
    f->ascent = scaled(ff.winascent, f->em, ff.upem);
    f->descent = scaled(ff.windescent, f->em, ff.upem);
    f->leading = f->ascent + f->descent - f->em;
    return true;
}

std::string gdev_fontfile(const gdev_font* f) { return f && f->face ? f->face->file : std::string(); }

int gdev_fontwidth(const gdev_font* f, const char* text, int length)
{
    if (!sized(f) || !text)
        return 0;
    FT_Face face = f->face->face;
    FT_Set_Transform(face, nullptr, nullptr);
    long w = 0;
    for (int i = 0; i < length && text[i]; ++i)
        if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_TARGET_MONO) == 0)
            w += face->glyph->advance.x;
    return static_cast<int>((w + 32) >> 6);
}

void gdev_fontdraw(const gdev_font* f, gdev_canvas* c, int x, int y, const char* text, int length, int halign,
                   int valign, raster::Color color)
{
    if (!c || !text || length <= 0 || !sized(f))
        return;
    FT_Face face = f->face->face;
    const double width = gdev_fontwidth(f, text, length);
    // The baseline's start relative to the anchor, in the text's own frame
    // (u along the baseline, v upwards), then turned by the escapement.
    const double u = halign == 1 ? -width / 2 : halign == 2 ? -width : 0;
    const double v = valign == 0 ? -f->ascent : valign == 3 ? f->descent : 0;
    const double a = f->angle * M_PI / 1800;
    const double ca = std::cos(a), sa = std::sin(a);
    // FreeType's frame has y upwards: device y is its -Y.
    const double ox = x + u * ca - v * sa, oy = -double(y) + u * sa + v * ca;
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround(ca * 65536));
    m.xy = static_cast<FT_Fixed>(std::lround(-sa * 65536));
    m.yx = static_cast<FT_Fixed>(std::lround(sa * 65536));
    m.yy = m.xx;
    FT_Vector pen;
    pen.x = static_cast<FT_Pos>(std::lround(ox * 64));
    pen.y = static_cast<FT_Pos>(std::lround(oy * 64));
    for (int i = 0; i < length && text[i]; ++i) {
        FT_Set_Transform(face, &m, &pen);
        if (FT_Load_Char(face, static_cast<unsigned char>(text[i]),
                         FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO && b.buffer && b.pitch > 0 && inked(b))
            c->bits(g->bitmap_left, -g->bitmap_top, static_cast<int>(b.width), static_cast<int>(b.rows), b.buffer,
                    b.pitch, color);
        pen.x += g->advance.x;
        pen.y += g->advance.y;
    }
    FT_Set_Transform(face, nullptr, nullptr);
}
