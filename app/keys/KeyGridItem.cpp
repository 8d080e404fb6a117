/*
 * Fills a row's choice texts and their numbers in step, then turns the shown text back into a
 * number by its position in the two lists.
 */
#include "app/keys/KeyGridItem.h"

#include "app/keys/KeyCommandTable.h"
#include "app/keys/KeyText.h"

CKeyGridItem::CKeyGridItem(std::uint16_t keyCode)
    : CPropertyGridItem(Kind::ChoiceButton, FormatKeyDisplayText(keyCode), std::string()), m_keyValue(keyCode)
{
    SetItemData(keyCode);
    std::vector<std::string> choices{"", kCustom};
    m_choiceData = {kUnbound, kScript};
    for (const KEY_COMMAND& row : g_keyCommandTable) {
        // The end row's id 0 equals kScript, so it must not become a choice.
        if (row.id == 0)
            break;
        choices.emplace_back(row.name);
        m_choiceData.push_back(row.id);
    }
    SetChoices(std::move(choices));
}

std::optional<int> CKeyGridItem::GetChoiceData() const
{
    const std::vector<std::string>& choices = GetChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == GetValue())
            return m_choiceData[i];
    }
    return std::nullopt;
}
