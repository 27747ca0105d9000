#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A file that appears at its target path only when it is complete. It is
// written to a hidden temporary file in the target's own folder (so the final
// rename stays on one file system and is atomic) and moved into place by
// commit(); if commit() is never reached, the temporary file is removed and
// the target, whether it existed or not, is left exactly as it was.
class PendingOutputFile
{
public:
    // Checks that the target can and may be written: its folder exists, it is
    // not a folder itself and, unless replaceExisting, it does not exist yet.
    // Creates the temporary file at once, so an unwritable folder is reported
    // before any work is done. Fails with ExitCodes::badOutput; description
    // names the file in messages ("OUTPUT", "state file").
    PendingOutputFile (const juce::File& target, bool replaceExisting, const juce::String& description);
    ~PendingOutputFile();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // A stream writing the temporary file from its start.
    std::unique_ptr<juce::FileOutputStream> createOutputStream() const;

    // Moves the finished temporary file onto the target. Without
    // replaceExisting the move refuses to overwrite a file that appeared
    // meanwhile (the check and the move are one system call).
    void commit();

private:
    juce::File target, temporary;
    bool replaceExisting;
    juce::String description;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingOutputFile)
};

// True when both paths name the same file: equal after resolving links and
// relative parts, or, when both exist, the same file on disk (a hard link).
bool isSameFile (const juce::File& a, const juce::File& b);
