/*
 * Drives the update flow on the message thread as a state machine. checkNow starts a check job;
 * its result sets the state; the card's buttons start the download or installer-check jobs; each
 * state change redraws the overlay card over the owner. Only one job runs at a time: startJob
 * stops the previous one and bumps the generation. post delivers results only while the checker
 * lives and the generation is unchanged, so stale jobs never change the state. Seams gather the
 * outside world (address, key, platform, launcher, browser, clock) in one swappable place.
 */
#include "UpdateChecker.h"

#include "UpdateCheckJob.h"
#include "UpdateDownloadJob.h"
#include "UpdateFiles.h"
#include "UpdateInstallerJob.h"
#include "UpdateJobPark.h"
#include "UpdateOsVersion.h"
#include "UpdateOverlay.h"
#include "UpdateSettings.h"
#include "UpdateUrl.h"

namespace tallowfen::update
{

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    // A build whose own version cannot be compared never asks the server.
    CheckResult notAVersion (const juce::String& version)
    {
        return CheckResult::failure ("This build's version (" + version + ") is not a version number.");
    }

    juce::String megabytes (juce::int64 bytes)
    {
        return juce::String ((double) bytes / 1000000.0, 1);
    }
} // namespace

// Production wiring. osVersion is stored as a function and called on each check; jobWaitMs keeps
// the Seams default.
UpdateChecker::Seams UpdateChecker::Seams::production()
{
    Seams s;
    s.manifestAddress = update::manifestAddress();
    s.key = kUpdatePublicKey;
    s.platformKey = thisPlatformKey();
    s.osVersion = thisOsVersion;
    s.launcher = startProcess;
    s.openBrowser = defaultBrowser();
    s.clock = juce::Time::getMillisecondCounter;
    s.makerSite = kMakerSite;
    return s;
}

UpdateChecker::UpdateChecker (juce::String productKeyIn, juce::String versionIn, juce::Component* ownerIn, juce::LookAndFeel* lookAndFeelIn, Seams seamsIn)
    : productKey (std::move (productKeyIn)),
      version (std::move (versionIn)),
      owner (ownerIn),
      lookAndFeel (lookAndFeelIn),
      seams (std::move (seamsIn))
{
    // Made here, on the message thread: jobs copy the reference from their own threads.
    juce::WeakReference<UpdateChecker> (this).get();

    // The checker listens to the owner so the card can follow its size; the destructor removes the
    // listener.
    if (owner != nullptr)
        owner->addComponentListener (this);
}

UpdateChecker::~UpdateChecker()
{
    // Order matters here. The job stops first, so it posts nothing new. The launch watch goes
    // next, because its callback captures this. The overlay is detached from the owner before it
    // is destroyed, so the owner keeps no pointer to a freed child.
    stopJob();
    launchWatch.reset();

    if (owner != nullptr)
    {
        owner->removeComponentListener (this);

        if (overlay != nullptr)
            owner->removeChildComponent (overlay.get());
    }

    overlay.reset();
}

//==============================================================================
void UpdateChecker::checkNow()
{
    // While a job runs, a second checkNow only shows the card again; it never starts a parallel
    // job.
    if (state == checking || state == downloading || state == verifying)
    {
        showCard();
        return;
    }

    // An unparsable own version fails at once, before any state is reset or any request is sent.
    if (! Version::parse (version).has_value())
    {
        checkFinished (notAVersion (version));
        return;
    }

    // The last check's release, installer, hosts and download are cleared, so a new check cannot
    // reuse them.
    release = {};
    installer = {};
    allowedHosts.clear();
    downloaded.reset();
    state = checking;
    showCard();
    // The OS version is read fresh on each check; with no seam it is nullopt.
    startCheck (seams.manifestAddress, seams.key, seams.platformKey, seams.osVersion ? seams.osVersion() : std::nullopt);
}

void UpdateChecker::startCheck (const juce::String& address, const PublicKey& key, const juce::String& platformKey, const std::optional<Version>& osVersion)
{
    const auto own = Version::parse (version);

    if (! own.has_value())
    {
        checkFinished (notAVersion (version));
        return;
    }

    // allowLocalHttp is always false on this path. The parsed own version goes into the request,
    // so the job never parses it again.
    startJob (makeCheckJob ({ address, key, false, platformKey, osVersion, productKey, *own }));
}

void UpdateChecker::checkFinished (const CheckResult& result)
{
    // The observer sees every result, failures included, before the state changes.
    if (onCheckResult)
        onCheckResult (result);

    if (! result.ok)
    {
        fail (result.errorTitle, result.errorBody);
        return;
    }

    // Kept for later checks: startDownload tests the installer URL against these hosts, and
    // openDownloadPage tests the release page against them.
    allowedHosts = result.allowedHosts;
    checked (result.verdict, result.platformKey, result.osVersion);
}

void UpdateChecker::checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion)
{
    release = verdict.release;
    installer = verdict.installer;
    checkedPlatform = platformKey;

    const auto v = release.version.toString();
    const auto os = osWord (platformKey);

    // For example, a noInstaller verdict for release 2.1 gives the title "Version 2.1 is
    // available" and state failed, and the card then offers the download page.
    switch (verdict.kind)
    {
        case Verdict::available:
            state = updateAvailable;
            break;

        case Verdict::noInstaller:
            errorTitle = "Version " + v + " is available";
            errorBody = "There is no installer for " + os + " in this update yet. Please get it from the download page.";
            state = failed;
            break;

        case Verdict::osTooOld:
            errorTitle = "Version " + v + " needs a newer " + os;
            // The computer's own version appears only when it is known; otherwise the sentence
            // ends after "or later".
            errorBody = "It needs " + os + " " + installer.min_os + " or later"
                        + (osVersion.has_value() ? ", and this computer has " + osVersion->toString() : juce::String())
                        + ". The version you have keeps working.";
            state = failed;
            break;

        default: // up to date, or no entry for this product
            state = noUpdate;
            break;
    }

    showCard();
}

//==============================================================================
void UpdateChecker::showCard()
{
    // With no owner nothing is shown, but the state still changes.
    if (owner == nullptr)
        return;

    if (overlay == nullptr)
    {
        // The overlay is created on first use and then kept for the checker's life.
        overlay = std::make_unique<Overlay> (*this);

        if (lookAndFeel != nullptr)
            overlay->setLookAndFeel (lookAndFeel);
    }

    // idle hides the overlay but keeps it attached for reuse.
    if (state == idle)
    {
        overlay->setVisible (false);
        return;
    }

    // The overlay is added only once. toFront(false) raises it without taking keyboard focus, and
    // configure refreshes its contents for the current state.
    if (overlay->getParentComponent() != owner)
        owner->addChildComponent (overlay.get());

    overlay->setBounds (owner->getLocalBounds());
    overlay->setVisible (true);
    overlay->toFront (false);
    overlay->configure();
}

void UpdateChecker::close()
{
    state = idle;
    showCard();
}

void UpdateChecker::primaryClicked()
{
    // updateAvailable and readyToInstall move on and return without closing. failed opens the page
    // and then closes. In a job state the job is stopped and the card closed.
    switch (state)
    {
        case updateAvailable:
            startDownload();
            return;
        case readyToInstall:
            openInstaller();
            return;
        case failed:
            openDownloadPage();
            break;
        case checking:
        case downloading:
        case verifying:
            stopJob();
            break;
        default:
            break;
    }

    close();
}

void UpdateChecker::secondaryClicked()
{
    // Secondary stops any running job, then closes the card whatever the state.
    if (state == checking || state == downloading || state == verifying)
        stopJob();

    close();
}

void UpdateChecker::escapePressed()
{
    // Escape acts as the secondary button whenever the card has one. Without one, verifying
    // ignores Escape and every other state closes, stopping a running check or download first.
    if (card().secondary.isNotEmpty())
    {
        secondaryClicked();
        return;
    }

    if (state == verifying)
        return;

    if (state == checking || state == downloading)
        stopJob();

    close();
}

void UpdateChecker::openDownloadPage()
{
    if (! seams.openBrowser)
        return;

    // The maker's domain is added to the manifest's hosts, so the maker-site fallback always
    // passes. The release page is opened only if pageAllowed accepts it against that list.
    auto hosts = allowedHosts;
    hosts.addIfNotAlreadyThere (juce::URL (seams.makerSite).getDomain().toLowerCase());

    // Without parsing: the address goes on exactly as it was checked, escapes and all.
    seams.openBrowser (juce::URL::createWithoutParsing (pageAllowed (release.page, hosts) ? release.page : seams.makerSite));
}

UpdateChecker::Card UpdateChecker::card() const
{
    // The fallback name is used when the manifest gave no product name.
    const auto name = release.name.isNotEmpty() ? release.name : juce::String ("this plug-in");
    const auto v = release.version.toString();
    Card c;

    switch (state)
    {
        case checking:
            c.title = "Checking for updates" + ellipsis;
            c.body = "Asking the Tallowfen update server for the latest version.";
            c.secondary = "Cancel";
            break;
        case noUpdate:
            c.title = "You're up to date (" + version + ")";
            c.body = "There is no newer version of " + name + ".";
            c.primary = "OK";
            break;
        case updateAvailable:
            c.title = "Version " + v + " is available";
            c.body = "You have " + version + ". What's new:";
            c.primary = "Download and install";
            c.secondary = "Later";
            c.showsNotes = true;
            break;
        case downloading:
            c.title = "Downloading " + name + " " + v + ellipsis;
            c.body = "You can keep working while it downloads.";
            c.secondary = "Cancel";
            c.showsProgress = true;
            break;
        case verifying:
            c.title = "Checking the download" + ellipsis;
            c.body = "Making sure it is exactly the signed release.";
            c.showsProgress = true;
            break;
        case readyToInstall:
            c.title = "Close your DAW to finish";
            c.body = "The installer opens next. Save your session and quit your DAW (and any other app using " + name
                     + ") before you click Install -- a plug-in that is in use cannot be replaced.";
            c.primary = "Open the installer";
            c.secondary = "Later";
            break;
        case installerOpened:
            c.title = "The installer is open";
            c.body = "Save your work, close your DAW, then follow the installer's steps. " + name + " " + v
                     + " is ready the next time you open your DAW.";
            c.primary = "OK";
            break;
        case failed:
            c.title = errorTitle;
            c.body = errorBody;
            c.primary = "Open download page";
            c.secondary = "Close";
            break;
        default:
            break;
    }

    // Notes, status and bar value are filled for every state; showsNotes and showsProgress mark
    // the states that use them.
    c.notes = release.notes.isNotEmpty() ? release.notes : juce::String ("(No release notes.)");

    if (state == verifying)
    {
        c.barValue = -1.0;
        c.status = "Checking size and checksum" + ellipsis;
    }
    else
    {
        c.barValue = progress;
        // Sizes use decimal megabytes with one decimal. For example, 12,345,678 of 50,000,000
        // bytes reads "12.3 of 50.0 MB".
        c.status = megabytes (bytesReceived) + " of " + megabytes (installer.size) + " MB";
    }

    return c;
}

//==============================================================================
void UpdateChecker::startDownload()
{
    DownloadRequest r;
    r.installer = installer;
    r.productKey = productKey;
    r.version = release.version;
    r.platformKey = seams.platformKey;
    // The installer URL is tested only against the hosts from the last verified manifest. When it
    // is refused, no folder is made and the job gets allowed false with a null folder.
    r.allowed = urlAllowed (installer.url, allowedHosts, false);
    r.ownEarlier = ownFolders;
    r.clock = seams.clock;

    if (r.allowed)
    {
        // Made here, on the message thread, so this checker knows its own folders even when the
        // job is stopped before it reports anything. An updates folder that is not private is
        // refused like one that cannot be written.
        r.folder = makeDownloadFolder (productKey);

        if (r.folder == nullptr)
        {
            downloadFailed ("could not write to " + updatesFolder().getFullPathName());
            return;
        }

        // ownEarlier was copied above, before this add, so it holds only folders from earlier
        // downloads.
        ownFolders.add (r.folder->path);
    }

    // Progress is reset before the card shows, so a new download never starts from the last one's
    // bar.
    progress = 0.0;
    bytesReceived = 0;
    state = downloading;
    showCard();
    startJob (makeDownloadJob (std::move (r)));
}

void UpdateChecker::downloadProgress (juce::int64 written)
{
    bytesReceived = written;
    // A size under 1 leaves progress at 0 instead of dividing by zero. For example, 25,000,000 of
    // 100,000,000 bytes gives 0.25. Only the progress part of the overlay is redrawn.
    progress = installer.size >= 1 ? (double) written / (double) installer.size : 0.0;

    if (overlay != nullptr)
        overlay->refreshProgress();
}

void UpdateChecker::fail (const juce::String& title, const juce::String& body)
{
    errorTitle = title;
    errorBody = body;
    state = failed;
    showCard();
}

void UpdateChecker::downloadFailed (const juce::String& error)
{
    fail ("The download didn't finish",
          "The update could not be downloaded (" + error + "). Nothing was installed. Try again, or get the installer from the download page.");
}

void UpdateChecker::downloadVerifying()
{
    state = verifying;
    showCard();
}

void UpdateChecker::downloadVerified (std::shared_ptr<InstallerFile> file)
{
    // The file is shared, so the installer job and this checker hold the same object.
    downloaded = std::move (file);
    state = readyToInstall;
    showCard();
}

void UpdateChecker::hashRefused()
{
    fail ("The download could not be verified",
          "It did not match the signed update information, so it was deleted and not opened. Try again, or get the "
          "installer from the download page.");
}

void UpdateChecker::openInstaller()
{
    // No held file, whether it was already refused or never downloaded, is treated like a refused
    // hash.
    if (downloaded == nullptr)
    {
        hashRefused();
        return;
    }

    // The card shows verifying while the installer job checks the held download against the
    // installer entry.
    state = verifying;
    showCard();
    startJob (makeInstallerJob (downloaded, installer));
}

void UpdateChecker::installerChecked (const juce::File& file, bool accepted)
{
    // The installer launches only if the file was accepted and is still the one held. An answer
    // about any other file is refused, and its folder is deleted.
    if (accepted && downloaded != nullptr && downloaded->file == file)
        launchInstaller (file);
    else
        refuseInstaller (file);
}

void UpdateChecker::refuseInstaller (const juce::File& file)
{
    // Let go first: on Windows a held file cannot be deleted.
    downloaded.reset();
    // The whole per-download folder is removed, not just the file.
    removeDownloadFolder (file.getParentDirectory(), productKey);
    hashRefused();
}

void UpdateChecker::launchInstaller (const juce::File& file)
{
    // Right before the launcher: the file at the path must still be the one held and hashed.
    // A check of the installer's own code signature by the system (its Team ID on macOS,
    // Authenticode on Windows) would follow here; it needs those systems to build and test.
    if (! downloaded->unchanged())
    {
        refuseInstaller (file);
        return;
    }

    // On the message thread: the Windows shell wants it there.
    const auto& platform = seams.platformKey;

    // On mac the installer runs through the launcher seam and its outcome is watched
    // asynchronously. On win the shell opens it synchronously. Any other platform fails, with the
    // file's path shown.
    if (platform.startsWith ("mac"))
    {
        auto process = seams.launcher ? seams.launcher (macInstallerArguments (file)) : nullptr;

        if (process == nullptr)
        {
            launchFailed (file, "macOS would not open the installer");
            return;
        }

        // The card stays in state 5, painting, until the launcher says how it went.
        launchWatch = std::make_unique<LaunchWatch> (std::move (process), launchWaitMs, [this, file] (bool ok)
                                                     {
            if (ok)
            {
                state = installerOpened;
                showCard();
            }
            else
                launchFailed (file, "macOS would not open the installer"); });
        return;
    }

    if (platform.startsWith ("win"))
    {
        if (const auto error = openWithShell (file); error.isNotEmpty())
            launchFailed (file, error);
        else
        {
            state = installerOpened;
            showCard();
        }
        return;
    }

    launchFailed (file, "This build does not open installers on " + osWord (platform));
}

void UpdateChecker::launchFailed (const juce::File& file, const juce::String& error)
{
    // The file is left where it is so the user can open it by hand.
    fail ("The installer didn't open", error + ". It is saved at " + file.getFullPathName() + " -- you can open it from there, or get it from the download page.");
}

void UpdateChecker::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Only resizes of the owner itself move the card.
    if (wasResized && overlay != nullptr && &component == owner)
        overlay->setBounds (owner->getLocalBounds());
}

//==============================================================================
void UpdateChecker::startJob (JobBody body)
{
    // Stopping first keeps at most one job. The bump means post drops anything from an older job.
    stopJob();
    ++generation;
    job = std::make_unique<Job> (std::move (body), generation, juce::WeakReference<UpdateChecker> (this));
    job->startThread();
}

void UpdateChecker::stopJob()
{
    if (job == nullptr)
        return;

    // Both the flag and the connection cancel are set, so a blocking fetch returns as well as the
    // loop test.
    job->signalThreadShouldExit();
    job->connection.cancel();

    // Not stopThread: on time-out it kills the thread wherever it stands.
    if (! job->waitForThreadToExit (seams.jobWaitMs))
        JobPark::park (std::move (job));

    job.reset();
    ++generation;
}

void UpdateChecker::post (const Job& job, Result result)
{
    // The weak reference, generation and result are captured by value, because the job may be gone
    // when the message thread runs this.
    juce::MessageManager::callAsync ([checker = job.checker, generation = job.generation, result = std::move (result)]
                                     {
        // Runs only if the checker still exists and no job has been started or stopped since this
        // one began.
        if (auto* c = checker.get(); c != nullptr && c->generation == generation)
            result (*c); });
}

bool UpdateChecker::urlAllowedForManifest (const juce::String& address, bool allowLocalHttp)
{
    // The allowed-host list is just the address's own lowercased domain.
    return urlAllowed (address, juce::StringArray (juce::URL (address).getDomain().toLowerCase()), allowLocalHttp);
}

UpdateChecker::Job::Job (JobBody bodyIn, int generationIn, juce::WeakReference<UpdateChecker> checkerIn)
    : juce::Thread ("Tallowfen updater"), body (std::move (bodyIn)), generation (generationIn), checker (std::move (checkerIn))
{
}

void UpdateChecker::Job::run()
{
    // The body gets this job, which gives it the connection, the exit flag and what post needs.
    body (*this);
}

} // namespace tallowfen::update
