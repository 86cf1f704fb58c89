#pragma once

#include "UpdateChecker.h"
#include "UpdateInstallerFile.h"
#include "UpdateOverlay.h"
#include "UpdateTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tallowfen::update::test
{

/** The longest a woken stop may take, in milliseconds: half the stop wait, which a stop that is
    not woken waits out whole before parking the job. A woken stop takes a fraction of a second;
    even a loaded machine under ThreadSanitizer comes nowhere near this. */
constexpr int promptStopMs = UpdateChecker::stopWaitMs / 2;

/** SHA-256 of "hello" (FIPS 180-4, as sha256sum prints it). */
inline const char* const helloSha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

/** A private temporary folder (mode 0700) for the life of the object, inside the temporary
    folder the tests were given (TMPDIR, else /tmp): TMPDIR points at it, so downloads land
    there; the previous TMPDIR comes back and the folder goes afterwards. */
class PrivateTemp
{
public:
    PrivateTemp()
    {
        const char* old = std::getenv ("TMPDIR");
        had = old != nullptr;
        previous = had ? old : "";
        // A unique name, not the first free one: test processes run side by side, and two that
        // looked for a free name at the same moment would share the folder and delete it under
        // each other.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-update-test-" + juce::Uuid().toString());
        ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateTemp()
    {
        if (had)
            setenv ("TMPDIR", previous.toRawUTF8(), 1);
        else
            unsetenv ("TMPDIR");

        folder.deleteRecursively();
    }

    /** The product's download folders in the updates folder. */
    juce::Array<juce::File> downloadFolders (const juce::String& productKey = "Kestrine") const
    {
        return folder.getChildFile ("Tallowfen Updates").findChildFiles (juce::File::findDirectories, false, productKey + "-*");
    }

    juce::File folder;

private:
    bool had = false;
    juce::String previous;
};

/** Gives folder to a user who is neither this one nor root (no account needs to have the id):
    empty when it was given, else why not (only root may, and a user namespace must map the id). */
inline juce::String giveToAnotherUser (const juce::File& folder)
{
    const auto another = (uid_t) (::geteuid() == 4242 ? 4243 : 4242);
    return ::chown (folder.getFullPathName().toRawUTF8(), another, (gid_t) -1) == 0 ? juce::String() : juce::String (std::strerror (errno));
}

/** The installer of availableResult's release: "hello" at refusedUrl's place, 5 bytes. */
inline Installer helloInstaller()
{
    return { "https://127.0.0.1/hello", 5, helloSha256, "" };
}

/** A verified installer as a download leaves it: name in folder, holding content, written,
    and checked against helloInstaller (accepted when content is "hello"). Null when it could not
    be made. */
inline std::shared_ptr<InstallerFile> heldInstaller (const juce::File& folder, const juce::String& content = "hello", const juce::String& name = "Kestrine-1.0.2.pkg")
{
    const auto handle = FolderHandle::open (folder);
    std::shared_ptr<InstallerFile> file = handle != nullptr ? InstallerFile::create (*handle, name) : nullptr;

    if (file == nullptr || ! file->writeText (content, false, false, nullptr) || ! file->finishWriting())
        return nullptr;

    file->matches (helloInstaller());
    return file;
}

/** Seams that reach nothing: a manifest address refused before any request, no browser, no
    launcher, a Windows platform key. */
inline UpdateChecker::Seams quietSeams()
{
    auto s = UpdateChecker::Seams::production();
    s.manifestAddress = "https://127.0.0.1:1/updates/manifest.json";
    s.key = test1Key();
    s.platformKey = "win-x64";
    s.osVersion = []
    { return Version::parse ("10"); };
    s.launcher = [] (const juce::StringArray&)
    { return std::unique_ptr<juce::ChildProcess>(); };
    s.openBrowser = [] (const juce::URL&) {};
    return s;
}

/** An editor-sized owner with a checker whose card lies over it. */
struct Host
{
    explicit Host (int w = 1480, int h = 576, UpdateChecker::Seams seams = quietSeams())
    {
        owner.setSize (w, h);
        owner.setVisible (true);
        checker = std::make_unique<UpdateChecker> ("Kestrine", "1.0.1", &owner, nullptr, std::move (seams));
    }

    UpdateChecker::Overlay& overlay() { return *checker->getOverlay(); }

    juce::Component owner;
    std::unique_ptr<UpdateChecker> checker;
};

/** A successful check finding release 1.0.2 of "TF-RK Bus Comp" with installer at url. */
inline CheckResult availableResult (const juce::String& url, juce::int64 size = 5, const juce::String& sha256 = helloSha256, const juce::String& platformKey = "win-x64")
{
    CheckResult r;
    r.ok = true;
    r.verdict.kind = Verdict::available;
    r.verdict.current = *Version::parse ("1.0.1");
    r.verdict.release.key = "Kestrine";
    r.verdict.release.name = "TF-RK Bus Comp";
    r.verdict.release.notes = "Smoother release.";
    r.verdict.release.version = *Version::parse ("1.0.2");
    r.verdict.installer = { url, size, sha256, "" };
    r.verdict.release.installers[platformKey] = r.verdict.installer;
    r.allowedHosts = juce::StringArray ("127.0.0.1");
    r.platformKey = platformKey;
    r.osVersion = Version::parse ("10");
    return r;
}

} // namespace tallowfen::update::test
