/*
 * Checks the mapping between Qt keys and Windows virtual-key codes in both directions. A table of
 * cases covers Qt key to code, and a loop over the codes 1 to 0xFF takes those that have a Qt key
 * there and back.
 */
#include "platform/VirtualKeys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    int qtKey;
    bool keypad;
    std::uint16_t code;
};

class VirtualKeyCases : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyCases, GiveTheCodeOfThePhysicalKey)
{
    EXPECT_EQ(VirtualKeyFromQtKey(GetParam().qtKey, GetParam().keypad), GetParam().code);
}

// Shifted characters give the key they are typed with on a US layout: Exclam gives '1', ParenRight
// '0'. A key without a code gives 0.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeyCases, ::testing::Values(
    KeyCase{Qt::Key_A, false, 'A'}, KeyCase{Qt::Key_Z, false, 'Z'},
    KeyCase{Qt::Key_0, false, '0'}, KeyCase{Qt::Key_9, false, '9'},
    KeyCase{Qt::Key_Exclam, false, '1'}, KeyCase{Qt::Key_ParenRight, false, '0'},
    KeyCase{Qt::Key_0, true, VK_NUMPAD0}, KeyCase{Qt::Key_7, true, VK_NUMPAD0 + 7},
    KeyCase{Qt::Key_Plus, true, VK_ADD}, KeyCase{Qt::Key_Minus, true, VK_SUBTRACT},
    KeyCase{Qt::Key_Plus, false, VK_OEM_PLUS}, KeyCase{Qt::Key_Minus, false, VK_OEM_MINUS},
    KeyCase{Qt::Key_Enter, true, VK_RETURN}, KeyCase{Qt::Key_Return, false, VK_RETURN},
    KeyCase{Qt::Key_Home, true, VK_HOME}, KeyCase{Qt::Key_Up, false, VK_UP},
    KeyCase{Qt::Key_Down, false, VK_DOWN}, KeyCase{Qt::Key_Space, false, VK_SPACE},
    KeyCase{Qt::Key_F1, false, VK_F1}, KeyCase{Qt::Key_F5, false, VK_F5}, KeyCase{Qt::Key_F24, false, 0x87},
    KeyCase{Qt::Key_Backspace, false, VK_BACK}, KeyCase{Qt::Key_Escape, false, VK_ESCAPE},
    KeyCase{Qt::Key_Delete, false, VK_DELETE}, KeyCase{Qt::Key_Backtab, false, VK_TAB},
    KeyCase{Qt::Key_Colon, false, VK_OEM_1}, KeyCase{Qt::Key_QuoteDbl, false, VK_OEM_7},
    KeyCase{Qt::Key_unknown, false, 0}, KeyCase{Qt::Key_Hiragana, false, 0}));

TEST(VirtualKeys, EveryCodeLeadsBackToAKeyOfIt)
{
    for (unsigned code = 1; code < 0x100; ++code) {
        const int key = QtKeyFromVirtualKey(static_cast<std::uint16_t>(code));
        if (key == 0)
            continue;
        // Key_0 alone gives '0', and VK_NUMPAD0 only with the flag, so codes of the number pad
        // need it to come back.
        const bool keypad = code >= VK_NUMPAD0 && code <= VK_DIVIDE;
        EXPECT_EQ(VirtualKeyFromQtKey(key, keypad), code) << std::hex << code;
    }
    // Several Qt keys share VK_OEM_PLUS, Key_Plus among them; this fixes which one the code gives.
    EXPECT_EQ(QtKeyFromVirtualKey('1'), Qt::Key_1);
    EXPECT_EQ(QtKeyFromVirtualKey(VK_OEM_PLUS), Qt::Key_Equal);
}

}  // namespace
