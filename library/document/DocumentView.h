// A view of the library document: told synchronously, in the order it was added,
// whenever the document calls UpdateAllViews. The main view and the panes
// implement it; tests register recording ones.
#pragma once

#include <string>
#include <utility>
#include <variant>

// What comes with an update hint: nothing, a number (a movie id, a program
// index, the value 1 of a skin change), a text, or a pair of texts.
using HintObject = std::variant<std::monostate, int, std::string, std::pair<std::string, std::string>>;

class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    virtual void OnUpdate(int hint, const HintObject& object) = 0;
};
