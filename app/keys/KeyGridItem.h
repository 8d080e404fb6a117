// One row of the key customisation grid: a key without modifiers (its item data),
// the key value it shows now (the key plus the modifiers ticked at the last
// refresh), and the choices "" (unbound), "カスタム..." (a script) and the names of
// the key commands, each with its number as data.
#pragma once

#include "app/controls/PropertyGridItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CKeyGridItem : public CPropertyGridItem {
public:
    static constexpr const char* kCustom = "カスタム...";
    // The data of the two first choices; a command's is its number (101 to 907).
    static constexpr int kUnbound = -1;
    static constexpr int kScript = 0;

    // `keyCode` is a digit or letter character code or a named key's code.
    explicit CKeyGridItem(std::uint16_t keyCode);

    std::uint16_t GetKeyCode() const { return static_cast<std::uint16_t>(GetItemData()); }
    std::uint32_t GetKeyValue() const { return m_keyValue; }
    void SetKeyValue(std::uint32_t key) { m_keyValue = key; }

    // The data of the choice the row shows; none when the value is no choice
    // (the title of a script binding).
    std::optional<int> GetChoiceData() const;

private:
    std::vector<int> m_choiceData;   // beside GetChoices(), entry for entry
    std::uint32_t m_keyValue = 0;
};
