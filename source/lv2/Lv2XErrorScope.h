#pragma once

// While the UI works, X errors on its own display connection are ignored.
// The framework asks the X server for window-manager properties that may not
// exist (a bare server, or a minimal host); Xlib's default reaction to the
// resulting error is to end the process, and hosts without a handler of
// their own keep that default. The host's handler is back in place when the
// scope ends, so the host's own errors still reach it between our calls.
class Lv2XErrorScope
{
public:
    Lv2XErrorScope();
    ~Lv2XErrorScope();

    Lv2XErrorScope (const Lv2XErrorScope&) = delete;
    Lv2XErrorScope& operator= (const Lv2XErrorScope&) = delete;

private:
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    SetHandler setHandler = nullptr;
    Handler previous = nullptr;
};
