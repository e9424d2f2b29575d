/*
 * Turns a type number into a new built-in effect, and tells without building one whether a number
 * is known. CreatePluginInstance picks the class in a switch, runs initParams on the finished
 * object and hands it to the caller, who then owns it. isBuiltInType searches its own list of the
 * same numbers, so adding or removing an effect means changing both places.
 */
#include "framework/plugin/InternalPlugin.h"

#include "effects/BuiltInEffects.h"
#include "effects/dynamics/LumetraAP.h"
#include "effects/eq/BalvaneEQAP.h"
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/modulation/VibratoProcessor.h"
#include "effects/ringmod/RingModProcessor.h"
#include "effects/stereo/StereoizerProcessor.h"
#include "effects/utility/GainProcessor.h"
#include "effects/vocoder/Vocoder.h"

#include <algorithm>
#include <iterator>

// Declared by the plug-in object, defined here with the built-ins it makes, so that the framework never
// includes the effects.
//==== Built-in effects by type number (message thread) ===============================================
InternalPlugin* InternalPlugin::CreatePluginInstance(int type)
{
    // Holds the object until release, so that an exception from initParams would destroy it
    // instead of leaking it.
    std::unique_ptr<InternalPlugin> p;
    switch (type)
    {
        case 1: p = std::make_unique<EnvFollowerProcessor>(); break;
        case 2: p = std::make_unique<SwerlinProcessor>(); break;
        case 3: p = std::make_unique<MBandCompressorProcessor>(); break;
        case 4: p = std::make_unique<DelayProcessor>(); break;
        case 5: p = std::make_unique<MultiBandEQProcessor>(); break;
        case 6: p = std::make_unique<BalvaneEQAP>(); break;
        case 8: p = std::make_unique<FlangerProcessor>(); break;
        case 10: p = std::make_unique<ReverbProcessor>(); break;
        case 11: p = std::make_unique<GlitchProcessor>(); break;
        case 12: p = std::make_unique<FFTProcessor>(); break;
        case 15: p = std::make_unique<ChorusProcessor>(); break;
        case 17: p = std::make_unique<BitCrusherProcessor>(); break;
        case 18: p = std::make_unique<OverdriveProcessor>(); break;
        case 19: p = std::make_unique<LumetraAP>(); break;
        // The number matches AudioVisualAP::typeNumber, which that class's constructor stores as
        // its uniqueId.
        case 21: p = std::make_unique<AudioVisualAP>(); break;
        case 31: p = std::make_unique<Vocoder>(); break;
        case 32: p = std::make_unique<GaterProcessor>(); break;
        case 35: p = std::make_unique<RingModProcessor>(); break;
        case 37: p = std::make_unique<TremoloProcessor>(); break;
        case 38: p = std::make_unique<VibratoProcessor>(); break;
        case 39: p = std::make_unique<TessarineProcessor>(); break;
        case 40: p = std::make_unique<CompressorProcessor>(); break;
        case 41: p = std::make_unique<ZindoraProcessor>(); break;
        case 42: p = std::make_unique<GraphicEQProcessor>(31); break;
        case 43: p = std::make_unique<GainProcessor>(); break;
        case 52: p = std::make_unique<StutterProcessor>(); break;
        case 54: p = std::make_unique<StereoizerProcessor>(); break;
        // A number with no case, such as 7 or 20, leaves here with null, so p always holds an
        // object when initParams is called below.
        default: return nullptr;
    }
    // The constructors of FFTProcessor and AudioVisualAP have called initParams already, so for
    // types 12 and 21 this is a second call.
    p->initParams();
    return p.release();
}

bool InternalPlugin::isBuiltInType(int type) noexcept
{
    // The numbers of the switch above; a test holds the two together over every number.
    static constexpr int types[] = { 1,  2,  3,  4,  5,  6,  8,  10, 11, 12, 15, 17, 18, 19,
                                     21, 31, 32, 35, 37, 38, 39, 40, 41, 42, 43, 52, 54 };
    // A linear search, so the list works in whatever order it is written.
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}
