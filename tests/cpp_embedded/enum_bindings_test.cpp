// The enumerations' converter, member builder and binding tables, which have
// no Python path of their own: the module linked in is imported first.
#include "tests/cpp_embedded/embedded.h"

#include <cstdint>

#include "module/startup/enum_bindings.h"

namespace inkmere::testing {
namespace {

using namespace inkmere::module;
using generated::kEnum_TabLeader;
using generated::kEnum_WarningType;

class EnumBindingsTest : public Embedded {
protected:
    // The tables belong to the extension module, so it must be imported before any of them is
    // used. Later imports find it in sys.modules.
    void SetUp() override { ASSERT_TRUE(run("import ardvel.inkmere")); }
};

TEST_F(EnumBindingsTest, ConverterTakesMembersOnly) {
    // __import__ with a dotted name returns the top package, hence the second step to reach
    // `inkmere`.
    Ref dots(eval("__import__('ardvel.inkmere').inkmere.TabLeader.DOTS"));
    // 257 is 256 + 1, so this is a combination of two flag bits and not a single one.
    Ref flags(eval("__import__('ardvel.inkmere').inkmere.WarningType(257)"));
    ASSERT_TRUE(dots && flags);
    int32_t out = -5;
    EXPECT_EQ(convert_enum(dots.get(), &out, kEnum_TabLeader), 1);
    EXPECT_EQ(out, 1);
    // This form takes the enumeration as a template argument, which leaves just the object and the
    // output slot as parameters.
    EXPECT_EQ(convert_enum_arg<kEnum_WarningType>(flags.get(), &out), 1);
    EXPECT_EQ(out, 257);
    // The integer 1 is refused although it equals the value of DOTS, and so is a member of another
    // enumeration with that value: the type decides, not the number.
    const struct {
        const char* expression;
        const char* error;
    } refused[] = {
        {"1", "TypeError: can't build TabLeader value from 'int'"},
        {"True", "TypeError: can't build TabLeader value from 'bool'"},
        {"None", "TypeError: can't build TabLeader value from 'NoneType'"},
        {"__import__('ardvel.inkmere').inkmere.saving.ColorMode(1)",
         "TypeError: can't build TabLeader value from 'ColorMode'"},
    };
    for (const auto& c : refused) {
        Ref object(eval(c.expression));
        ASSERT_TRUE(object) << c.expression;
        // Reset for each row, so the last check can show that a refusal leaves the caller's slot
        // as it was.
        out = -5;
        EXPECT_EQ(convert_enum(object.get(), &out, kEnum_TabLeader), 0) << c.expression;
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(out, -5);
    }
}

TEST_F(EnumBindingsTest, MemberBuilder) {
    Ref member(enum_member(kEnum_TabLeader, 2));
    ASSERT_TRUE(member);
    Ref expected(eval("__import__('ardvel.inkmere').inkmere.TabLeader.DASHES"));
    // Identity rather than equality: enumeration members are singletons, so the builder must
    // return the existing object.
    EXPECT_EQ(member.get(), expected.get());
    Ref combined(enum_member(kEnum_WarningType, 257));
    ASSERT_TRUE(combined);
    EXPECT_EQ(PyLong_AsLong(combined.get()), 257);
    // A value without a member returns null with Python's own ValueError pending, which is taken
    // next so that TearDown stays quiet.
    EXPECT_EQ(enum_member(kEnum_TabLeader, 99), nullptr);
    EXPECT_EQ(take_error().rfind("ValueError: ", 0), 0u);
}

TEST_F(EnumBindingsTest, TableBuiltOnceWithItsSevenMembers) {
    const EnumTable& table = enum_bindings(kEnum_TabLeader);
    // The same address on a second call shows that the table is cached and not built again.
    EXPECT_EQ(&table, &enum_bindings(kEnum_TabLeader));
    EXPECT_FALSE(table.failed);
    for (void* slot : table.slots) EXPECT_NE(slot, nullptr);
    // False means usable here: no error was set and the caller may go on.
    EXPECT_FALSE(check_type_state_enum(kEnum_TabLeader));
    EXPECT_FALSE(enum_type_state(kEnum_TabLeader).referenced_failed);
}

}  // namespace
}  // namespace inkmere::testing
