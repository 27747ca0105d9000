#include "PendingOutputFile.h"

#include "ExitCodes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String systemError (int error)
    {
        return juce::String (std::strerror (error));
    }

    // The path with every link and ".." resolved; for a file that does not
    // exist yet, its folder resolved and its name appended.
    juce::String canonicalPath (const juce::File& file)
    {
        char resolved[PATH_MAX];

        if (realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved);

        if (realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved) + "/" + file.getFileName();

        return file.getFullPathName();
    }
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (canonicalPath (a) == canonicalPath (b))
        return true;

    struct stat statA, statB;
    return stat (a.getFullPathName().toRawUTF8(), &statA) == 0
        && stat (b.getFullPathName().toRawUTF8(), &statB) == 0
        && statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

PendingOutputFile::PendingOutputFile (const juce::File& targetFile, bool replace, const juce::String& what)
    : target (targetFile), replaceExisting (replace), description (what)
{
    const auto folder = target.getParentDirectory();
    const auto named = description + " " + target.getFullPathName();

    if (! folder.exists())
        failWith (ExitCodes::badOutput, named + ": the folder " + folder.getFullPathName() + " does not exist");

    if (! folder.isDirectory())
        failWith (ExitCodes::badOutput, named + ": " + folder.getFullPathName() + " is not a folder");

    if (target.isDirectory())
        failWith (ExitCodes::badOutput, named + " is a folder");

    if (target.exists() && ! replaceExisting)
        failWith (ExitCodes::badOutput, named + " already exists (use --force to replace it)");

    // Hidden, next to the target, and created exclusively so that two runs
    // never share one.
    auto& random = juce::Random::getSystemRandom();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = folder.getChildFile ("." + target.getFileName() + ".part-"
                                                    + juce::String::toHexString (random.nextInt64()));
        const int descriptor = open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0)
        {
            close (descriptor);
            temporary = candidate;
            return;
        }

        if (errno != EEXIST)
            failWith (ExitCodes::badOutput, named + ": cannot write in the folder " + folder.getFullPathName()
                                                + " (" + systemError (errno) + ")");
    }

    failWith (ExitCodes::badOutput, named + ": cannot create a temporary file in " + folder.getFullPathName());
}

PendingOutputFile::~PendingOutputFile()
{
    if (! committed && temporary != juce::File())
        unlink (temporary.getFullPathName().toRawUTF8());
}

std::unique_ptr<juce::FileOutputStream> PendingOutputFile::createOutputStream() const
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);

    if (stream->failedToOpen() || ! stream->setPosition (0) || ! stream->truncate().wasOk())
        failWith (ExitCodes::badOutput, "cannot write " + temporary.getFullPathName() + ": "
                                            + stream->getStatus().getErrorMessage());
    return stream;
}

void PendingOutputFile::commit()
{
    jassert (! committed);
    const auto from = temporary.getFullPathName();
    const auto to = target.getFullPathName();

    if (replaceExisting)
    {
        if (std::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
            failWith (ExitCodes::badOutput, "cannot move the finished file onto " + description + " " + to
                                                + " (" + systemError (errno) + ")");
    }
    else if (renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) != 0)
    {
        const int error = errno;

        if (error == EEXIST)
            failWith (ExitCodes::badOutput, description + " " + to + " appeared while rendering; it was left alone"
                                                                     " (use --force to replace it)");

        // File systems without the no-replace move: a hard link also refuses
        // to overwrite, then the temporary name goes.
        if (error != EINVAL && error != ENOSYS)
            failWith (ExitCodes::badOutput, "cannot move the finished file to " + description + " " + to
                                                + " (" + systemError (error) + ")");

        if (link (from.toRawUTF8(), to.toRawUTF8()) != 0)
            failWith (ExitCodes::badOutput, "cannot move the finished file to " + description + " " + to
                                                + " (" + systemError (errno) + ")");

        unlink (from.toRawUTF8());
    }

    committed = true;
}
