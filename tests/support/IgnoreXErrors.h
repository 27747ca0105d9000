#pragma once

#include <dlfcn.h>

// On a bare virtual X server (no window manager) the framework asks for
// window-manager properties that do not exist. Its standalone apps install an
// X error handler that ignores such errors; a plain test or benchmark program
// gets Xlib's default handler, which ends the process. Install the same
// forgiving handler, once (the framework has loaded Xlib by then).
inline void ignoreXErrors()
{
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            {
                setHandler ([] (void*, void*) { return 0; });
                return true;
            }

        return false;
    }();

    (void) installed;
}
