/*
 * Loads the built VST3 module directly with dlopen and checks what its factory reports: the
 * vendor, then each class's name, vendor, version and the last eight bytes of its class id, and
 * that both an audio processor class and a controller class are listed. ModuleEntry runs before
 * the factory is fetched. The factory is released before ModuleExit, and ModuleExit runs before
 * dlclose, so the module is shut down while its code is still mapped.
 */
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

// Reads the module's own factory, below JUCE's hosting layer: what any VST3 host sees first.
namespace
{
using namespace Steinberg;

std::string modulePath()
{
    // The module sits at the Linux x86_64 location inside the bundle, so this path only resolves
    // on that platform.
    return std::string (TF_VST3_BUNDLE) + "/Contents/x86_64-linux/TF-RK Bus Comp.so";
}

struct ClassEntry
{
    std::string category, name, subCategories, vendor, version;
    std::string cidCodes; // bytes 8 to 15 of the class id
};
} // namespace

TEST (Vst3Factory, ReportsTheVendorAndTheClassesWithOurCodes)
{
    void* handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto exitFn = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exitFn, nullptr);
    ASSERT_NE (getFactory, nullptr);
    // The module must be entered before GetPluginFactory is called.
    ASSERT_TRUE (entry (handle));

    IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Tallowfen");

    // IPluginFactory2, for the sub-categories and versions.
    const TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    IPluginFactory2* factory2 = nullptr;
    // A successful query hands back an extra reference, which is dropped once the class infos are
    // copied.
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    std::vector<ClassEntry> classes;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
        classes.push_back ({ c.category, c.name, c.subCategories, c.vendor, c.version, std::string (c.cid + 8, c.cid + 16) });
    }
    factory2->release();

    bool sawProcessor = false, sawController = false;
    for (const auto& c : classes)
    {
        SCOPED_TRACE (c.category);
        EXPECT_EQ (c.cidCodes, "TlwfKrtn");
        EXPECT_EQ (c.name, "TF-RK Bus Comp");
        EXPECT_EQ (c.version, TF_VERSION);
        EXPECT_EQ (c.vendor, "Tallowfen");

        if (c.category == "Audio Module Class")
        {
            sawProcessor = true;
            EXPECT_EQ (c.subCategories, "Fx|Dynamics");
        }
        // The controller class is only checked for being present, not for its sub-categories.
        sawController = sawController || c.category == "Component Controller Class";
    }
    EXPECT_TRUE (sawProcessor);
    EXPECT_TRUE (sawController);

    // Teardown runs in the reverse order of setup.
    factory->release();
    exitFn();
    dlclose (handle);
}
