// A document view that records every hint the document sends it, in order,
// with the object that came with it.
#pragma once

#include "library/document/DocumentView.h"

#include <algorithm>
#include <utility>
#include <vector>

class HintRecorder : public IDocumentView {
public:
    std::vector<std::pair<int, HintObject>> hints;
    void OnUpdate(int hint, const HintObject& object) override { hints.emplace_back(hint, object); }
    // How many hints of one kind came.
    int Count(int hint) const
    {
        return static_cast<int>(std::count_if(hints.begin(), hints.end(), [&](const auto& h) { return h.first == hint; }));
    }
};
