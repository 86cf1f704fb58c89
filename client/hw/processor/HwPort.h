#pragma once

namespace tallowfen::hw
{

/** The framework's view of a unit's signal path.

    The processor owns one port for real-time work; each measurement probe makes a private one
    from the unit's port factory. A port is used by one thread at a time and takes no locks.
    Callers always apply() before the process() it is meant for, and process() only after a
    prepare().
*/
class Port
{
public:
    virtual ~Port() = default;

    /** Sizes buffers and resets running state. Message or worker thread. */
    virtual void prepare (double sampleRate, int maxBlock) = 0;

    /** True when the port wants apply() with the current values before its first prepare(). */
    virtual bool applyBeforePrepare() const { return false; }

    /** As prepare() for a new rate; buffers only grow. Message thread, not while processing. */
    virtual void reconfigure (double sampleRate, int maxBlock) = 0;

    /** One normalised value (0..1) per unit parameter, in definition order; sets values only, so it may
        come in any number between prepares and processing. Audio or worker thread, or the
        message thread right after a prepare. */
    virtual void apply (const float* normalised) = 0;

    /** Processes a block in place. Audio or worker thread. */
    virtual void process (float* left, float* right, int numSamples) = 0;

    /** Clears running state at the current rate, keeping settings and buffers. */
    virtual void stop() = 0;

    /** Current gain reduction in dB, 0 or negative. Audio or worker thread. */
    virtual float gainReductionDb() const = 0;

    /** Current threshold in dB for displays; 0 when the unit does not report one. */
    virtual float thresholdDb() const { return 0.0f; }

    /** Current latency in samples. Audio, message or worker thread (no overlap with process). */
    virtual int latencySamples() const = 0;

    /** Reference mode on or off: every per-unit trim off while on. Message or worker thread. */
    virtual void setReference (bool on) = 0;

    /** True while in reference mode. Any thread that owns the port. */
    virtual bool isReference() const = 0;
};

} // namespace tallowfen::hw
