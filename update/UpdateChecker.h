#pragma once

#include "UpdateCheckResult.h"
#include "UpdateConnection.h"
#include "UpdateInstallerFile.h"
#include "UpdateInstallerLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tallowfen::update
{

/** The update checker the editor owns: a state machine on the message thread that runs one
    background job at a time (check, download, installer check), takes the jobs' results back
    on the message thread and shows its state on a card laid over the owner. Checks start only
    from checkNow. Message thread unless a member says otherwise. */
class UpdateChecker : private juce::ComponentListener
{
public:
    class Job;
    class Overlay;

    /** The work of a job, run on its thread with the job itself. */
    using JobBody = std::function<void (Job&)>;

    /** A job's result, run on the message thread with the checker. */
    using Result = std::function<void (UpdateChecker&)>;

    /** The longest stopJob waits for a job's thread, in milliseconds. */
    static constexpr int stopWaitMs = 8000;

    /** The longest the installer's launcher may take to say whether it opened it, in milliseconds. */
    static constexpr int launchWaitMs = 5000;

    /** What the card shows. */
    enum State
    {
        idle = 0, ///< card hidden
        checking = 1, ///< check job running
        noUpdate = 2, ///< no newer version, or no entry for this product
        updateAvailable = 3, ///< a newer version can be installed here
        downloading = 4, ///< download job running
        verifying = 5, ///< size and checksum being checked, or the launcher being awaited
        readyToInstall = 6, ///< the verified installer waits to be opened
        installerOpened = 7, ///< the system installer was started
        failed = 8 ///< described by errorTitle and errorBody
    };

    /** Where the checker reaches the world; the defaults are the product's. Tests replace them. */
    struct Seams
    {
        juce::String manifestAddress; ///< defaults to the build's update server
        PublicKey key {}; ///< defaults to kUpdatePublicKey
        juce::String platformKey; ///< defaults to thisPlatformKey()
        std::function<std::optional<Version>()> osVersion; ///< defaults to thisOsVersion
        std::function<std::unique_ptr<juce::ChildProcess> (const juce::StringArray&)> launcher; ///< defaults to startProcess
        std::function<void (const juce::URL&)> openBrowser; ///< defaults to defaultBrowser()
        std::function<juce::uint32()> clock; ///< ms counter; any thread
        juce::String makerSite; ///< defaults to kMakerSite
        int jobWaitMs = stopWaitMs; ///< how long stopJob waits, in milliseconds

        /** The product's seams. */
        static Seams production();
    };

    /** The texts and parts of the card in the current state. */
    struct Card
    {
        juce::String title, body; ///< empty: hidden
        juce::String primary, secondary; ///< button texts; empty: hidden
        juce::String notes; ///< release notes, or "(No release notes.)"
        bool showsNotes = false; ///< state 3
        bool showsProgress = false; ///< states 4 and 5: bar and status
        double barValue = 0.0; ///< 0 to 1, or -1 for busy
        juce::String status; ///< the progress text
    };

    /** productKey: the unit's product id; version: this build's version text; owner: the
        component the card covers (none: the card is never made); lookAndFeel may be null. */
    UpdateChecker (juce::String productKey, juce::String version, juce::Component* owner = nullptr, juce::LookAndFeel* lookAndFeel = nullptr, Seams seams = Seams::production());

    /** Stops a running job first, then takes the card off the owner. */
    ~UpdateChecker() override;

    //==============================================================================
    /** "Check for updates…": while a job runs only shows the card; else starts a new check. */
    void checkNow();

    /** Takes a check's verdict for platformKey and the operating system osVersion: state 2, 3 or 8. */
    void checked (const Verdict& verdict, const juce::String& platformKey, const std::optional<Version>& osVersion);

    /** Takes the outcome of a check job: a failure goes to state 8, else the allowed hosts are
        kept and checked runs. */
    void checkFinished (const CheckResult& result);

    /** Shows the card in the current state, or hides it in state 0. */
    void showCard();

    /** The card's buttons and Escape. */
    void primaryClicked();
    void secondaryClicked();
    void escapePressed();

    /** Opens the release's page when pageAllowed takes it with the manifest's allowed hosts and
        the maker's site's host, else the maker's site, in the browser, exactly as written. */
    void openDownloadPage();

    /** State 3's primary: downloads and verifies the installer (states 4, 5, then 6 or 8). */
    void startDownload();

    /** State 6's primary: checks the held file again (state 5), then opens it (7) or fails (8). */
    void openInstaller();

    /** The verification failure (state 8). */
    void hashRefused();

    /** The card for the current state. */
    Card card() const;

    //==============================================================================
    // Results of jobs, run on the message thread through post.

    /** A download reached written bytes. */
    void downloadProgress (juce::int64 written);
    /** A failure: state 8 with these texts. */
    void fail (const juce::String& title, const juce::String& body);
    /** A download that did not finish, for the reason error (a lower-case fragment): state 8. */
    void downloadFailed (const juce::String& error);
    /** The download is complete and being verified: state 5. */
    void downloadVerifying();
    /** The download is verified: state 6, holding file until it is opened or forgotten. */
    void downloadVerified (std::shared_ptr<InstallerFile> file);
    /** The installer job's verdict on the held file, whose path is file. Accepted, it is opened
        only when it is still the file at that path, unchanged; else, or refused, its folder is
        deleted and the verification failure shown. */
    void installerChecked (const juce::File& file, bool accepted);

    //==============================================================================
    /** Stops any job and starts body on a new one. */
    void startJob (JobBody body);

    /** Asks the job to end, cancels its request and waits for its thread for at most the
        seams' jobWaitMs; a thread still running then is parked, never killed. Results the job
        posts afterwards are dropped. Does nothing without a job. */
    void stopJob();

    /** Runs result on the message thread later, or never: not when the checker has gone, nor
        when the job was stopped or replaced meanwhile. Job thread. */
    static void post (const Job& job, Result result);

    /** True when address may be fetched as a manifest: urlAllowed with the address's own host as
        the only allowed one, so that only the scheme, port and authority rules apply. Any thread. */
    static bool urlAllowedForManifest (const juce::String& address, bool allowLocalHttp);

    /** Starts the check of the manifest at address, signed by key, for platformKey under the
        operating system osVersion; its outcome reaches checkFinished. checkNow calls it with the seams. */
    void startCheck (const juce::String& address, const PublicKey& key, const juce::String& platformKey, const std::optional<Version>& osVersion);

    /** Told every check outcome before checkFinished applies it. */
    std::function<void (const CheckResult&)> onCheckResult;

    //==============================================================================
    int getState() const noexcept { return state; }
    const Release& getRelease() const noexcept { return release; }
    /** The held, verified installer's path; none when no file is held. */
    juce::File getDownloadFile() const { return downloaded != nullptr ? downloaded->file : juce::File(); }
    double getProgress() const noexcept { return progress; }
    juce::int64 getBytesReceived() const noexcept { return bytesReceived; }
    Overlay* getOverlay() const noexcept { return overlay.get(); }
    const Seams& getSeams() const noexcept { return seams; }

    /** Replaces the seams (tests reach their own servers and launchers this way). Not while a
        job runs. */
    void setSeams (Seams newSeams) { seams = std::move (newSeams); }

    const juce::String productKey; ///< the product's key in the manifest; prefix of download folders
    const juce::String version; ///< this build's version text

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void close();
    // Hands the verified file to the system on the message thread (the Windows shell wants it
    // there); on macOS the card waits in state 5 for the launcher to exit.
    void launchInstaller (const juce::File& file);
    void launchFailed (const juce::File& file, const juce::String& error);
    void refuseInstaller (const juce::File& file);

    juce::Component* const owner;
    juce::LookAndFeel* const lookAndFeel;
    Seams seams;
    int state = idle;
    Release release;
    Installer installer;
    juce::StringArray allowedHosts;
    // The verified installer, held open until it is opened or forgotten; shared with the job
    // that checks it again, which may still be reading it when the checker lets go of it.
    std::shared_ptr<InstallerFile> downloaded;
    double progress = 0.0; // 0 to 1
    juce::int64 bytesReceived = 0;
    juce::String errorTitle, errorBody;
    juce::String checkedPlatform; // the platform key the last check was made for
    juce::Array<juce::File> ownFolders; // download folders this checker made
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<LaunchWatch> launchWatch;
    std::unique_ptr<Job> job;
    int generation = 0; // moved on by every start and stop; only on the message thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** The one background thread of an update checker. */
class UpdateChecker::Job : public juce::Thread
{
public:
    /** A job of the checker's generation, posting back to checker. Message thread. */
    Job (JobBody body, int generation, juce::WeakReference<UpdateChecker> checker);

    /** Runs the body. Job thread. */
    void run() override;

    const JobBody body; ///< the work
    const int generation; ///< the checker's generation when the job was made
    Connection connection; ///< the job's requests
    const juce::WeakReference<UpdateChecker> checker; ///< where post sends results
};

} // namespace tallowfen::update
