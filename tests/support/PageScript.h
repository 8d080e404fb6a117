// Runs a script in a page from the user-interface thread and handles events
// until its value is back, within WaitWithEvents' limit.
#pragma once

#include "tests/support/WaitWithEvents.h"

#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <string>
#include <utility>

inline QVariant EvalInPage(QWebEnginePage& page, const std::string& script)
{
    // The callback may come after a wait that gave up: it holds the state itself.
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page.runJavaScript(QString::fromStdString(script), [state](const QVariant& v) {
        state->first = true;
        state->second = v;
    });
    WaitWithEvents([&] { return state->first; });
    return state->second;
}
