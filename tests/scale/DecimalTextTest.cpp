#include <gtest/gtest.h>

#include "scale/DecimalText.h"

namespace {

TEST(DecimalText, ReadsTheFrenchAndTheCForms)
{
    struct Case
    {
        const char* text;
        double value;
    } const cases[] = {
        {"2,5", 2.5},         {"2.5", 2.5},
        {"-0,75", -0.75},     {" 12 ", 12},
        {"1 000,5", 1000.5},  {"1\u202f000,5", 1000.5}, // the French form's narrow no-break space
        {"1\u00a0000", 1000}, {"+3,", 3},
        {"2,5e3", 2500},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_TRUE(ReadDecimal(QString::fromUtf8(c.text), &value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(DecimalText, RefusesWhatIsNoFiniteNumberAndLeavesTheValue)
{
    for (const char* text :
         {"", " ", "abc", "2,5,1", "1.000,5", "1,000.5", "12 km", "inf", "nan", "1e999", ","}) {
        double value = 42;
        EXPECT_FALSE(ReadDecimal(QString::fromUtf8(text), &value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}

TEST(DecimalText, WritesTheDecimalComma)
{
    EXPECT_EQ(FormatDecimal("%4.3g", 6.35), QStringLiteral("6,35"));
    EXPECT_EQ(FormatDecimal("%4.3g", 0.1), QStringLiteral(" 0,1"));
    EXPECT_EQ(FormatDecimal("%.0f", 2646.4), QStringLiteral("2646"));
    EXPECT_EQ(FormatDecimal("%4.3g", 1e-5), QStringLiteral("1e-05"));
}

} // namespace
