#pragma once
// The session's state as the desktop core keeps it, offered on the desktop's io_context thread to
// whoever shows the session (the browser view, the command line, tests).
#include <functional>

#include <nlohmann/json.hpp>

class SessionView {
public:
    virtual ~SessionView() = default;
    virtual nlohmann::json snapshot() const = 0;                 // the whole state, below
    virtual nlohmann::json act(const nlohmann::json& action) = 0; // {"ok":true} or {"error":"text"}
    // Called after every change of the state, on the io_context thread.
    virtual void setChangeListener(std::function<void(const nlohmann::json& change)>) = 0;
};
