// The graph recorder reads the current scheme's system.naturally_white
// through the hook the class system installs.
#include "cls_fixture.h"
#include "zanto/render/grec.h"
#include "zanto/platform/settings.h"

namespace {

class GraphSchemeTest : public ClassTest {};

TEST_F(GraphSchemeTest, LiveDrawingTakesNaturallyWhiteFromTheScheme)
{
    ASSERT_NE(grec_hooks.cls_strbyname, nullptr);
    // A scheme object with a member system holding the string naturally_white.
    cls_h ct = 0, scheme = 0, system = 0;
    ASSERT_EQ(cls_newclasstype(&ct, "scm"), 0);
    ASSERT_EQ(cls_copy(&scheme, ct, false), 0);
    ASSERT_EQ(cls_copy(&system, ct, false), 0);
    ASSERT_EQ(cls_adddynamic(scheme, system, "system", false), 0);
    ASSERT_EQ(cls_setmemberstr(system, "naturally_white", "1"), 0);
    ASSERT_EQ(cls_registerkey(scheme), 0);
    char key[64];
    cls_keytext(key, sizeof key, scheme);
    const std::string saved = settings.curscm;
    settings.curscm = key;

    struct Case {
        const char* value;
        int mode;
        int recorded;
    };
    const Case cases[] = {{"1", 2, 1}, {"0", 2, 2}, {"no", 2, 0}, {"1", 1, 0}};
    const cls_h white = cls_member(system, "naturally_white");
    for (const Case& c : cases) {
        ASSERT_EQ(cls_setstr(white, c.value), 0);
        grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, c.mode);
        grec_end();
        EXPECT_EQ(grec_state.naturallywhite, c.recorded) << c.value << " mode " << c.mode;
    }
    // A scheme key that no longer names an object: unknown.
    settings.curscm = "__key(7fffffff)";
    grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 2);
    EXPECT_EQ(grec_state.naturallywhite, 0);
    settings.curscm = saved;
}

}  // namespace
