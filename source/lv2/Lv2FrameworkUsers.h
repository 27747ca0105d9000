#pragma once

// Counts the plug-in instances that use this library's copy of the framework.
// When the last one goes, the framework's shared objects (among them the
// thread behind its timers) are deleted, so that the host may unload the
// library without a thread of ours still running in it. Hold one for as long
// as framework objects live; construction and destruction may come from any
// thread.
class Lv2FrameworkUsers
{
public:
    Lv2FrameworkUsers();
    ~Lv2FrameworkUsers();

    Lv2FrameworkUsers (const Lv2FrameworkUsers&) = delete;
    Lv2FrameworkUsers& operator= (const Lv2FrameworkUsers&) = delete;
};
