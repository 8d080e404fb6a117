// What a call of a page's script function gave: its value, or that the function
// is missing, that it threw, or that nothing was called. Passed to the callbacks
// of CHtmlViewEx::CallScriptFunction.
#pragma once

#include <QVariant>

#include <string>

struct ScriptCallResult {
    enum class Status { Value, Missing, Error, NotCalled };
    Status status = Status::NotCalled;
    QVariant value;       // with Status::Value: null, a number, a text, a flag, ...
    std::string error;    // with Status::Error: the exception as text

    bool Succeeded() const { return status == Status::Value; }
};
