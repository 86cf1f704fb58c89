#pragma once

#include "HwProcessor.h"
#include "HwXmlGuard.h"
#include "Unit.h"

#include <cstdio>
#include <cstdlib>

namespace tallowfen::fuzz
{

/** One processor of the real unit for the whole run, with a message manager, made on first use
    and deliberately never destroyed (the process ends with the fuzzer). */
inline hw::Processor& processor()
{
    static hw::Processor* p = []
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        return new hw::Processor (kestrine::makeUnit());
    }();
    return *p;
}

/** Depth of an element tree, measured without recursion. Text and CDATA, which the parser keeps
    as text elements inside their parent, add no depth. */
inline int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    juce::Array<std::pair<const juce::XmlElement*, int>> open { { &root, 1 } };

    while (! open.isEmpty())
    {
        const auto [element, depth] = open.removeAndReturn (open.size() - 1);
        deepest = juce::jmax (deepest, depth);

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                open.add ({ child, depth + 1 });
    }

    return deepest;
}

/** The names the parser interned for a tree: every element's tag and every attribute's name.
    Text and CDATA elements carry none. */
inline int namesOf (const juce::XmlElement& root)
{
    int names = 0;
    juce::Array<const juce::XmlElement*> open { &root };

    while (! open.isEmpty())
    {
        const auto* element = open.removeAndReturn (open.size() - 1);

        if (element->isTextElement())
            continue;

        names += 1 + element->getNumAttributes();

        for (auto* child : element->getChildIterator())
            open.add (child);
    }

    return names;
}

/** Whatever the guard lets through must parse to a tree within its limits. */
inline void expectGuardHolds (const std::unique_ptr<juce::XmlElement>& parsed)
{
    if (parsed == nullptr)
        return;

    const hw::XmlLimits limits;

    if (depthOf (*parsed) > limits.depth || namesOf (*parsed) > limits.names)
    {
        std::fprintf (stderr, "XmlGuard let a tree of depth %d with %d names through\n", depthOf (*parsed), namesOf (*parsed));
        std::abort();
    }
}

/** Whatever a read kept, the state the processor writes next passes the guard and restores to
    the same state, and so does the preset file it writes: a session from elsewhere is never
    saved into one its own reader refuses. */
inline void expectSavedStateHolds (hw::Processor& p)
{
    const auto failed = [] (const char* what)
    {
        std::fprintf (stderr, "after this input %s\n", what);
        std::abort();
    };

    juce::MemoryBlock written;
    p.getStateInformation (written);

    if (written.isEmpty())
        failed ("no state was written");

    if (hw::XmlGuard::parseBinary (written.getData(), (int) written.getSize()) == nullptr)
        failed ("the state written next is refused by its own reader");

    p.setStateInformation (written.getData(), (int) written.getSize());
    juce::MemoryBlock again;
    p.getStateInformation (again);

    if (again != written)
        failed ("the state written next restores to another state");

    const auto preset = p.userPresetXml();

    if (preset == nullptr || ! hw::XmlGuard::isSafe (preset->toString()))
        failed ("the preset file written next is refused by its own reader");
}

} // namespace tallowfen::fuzz
