#include "Lv2XErrorScope.h"

#include <dlfcn.h>

namespace
{
    int ignoreError (void*, void*) { return 0; }
}

Lv2XErrorScope::Lv2XErrorScope()
{
    // The framework loads Xlib itself at run time; only an Xlib already in
    // the process is used here.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler"));
        dlclose (xlib);
    }

    if (setHandler != nullptr)
        previous = setHandler (ignoreError);
}

Lv2XErrorScope::~Lv2XErrorScope()
{
    if (setHandler != nullptr)
        setHandler (previous);
}
