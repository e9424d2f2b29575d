/*
 * Runs the installMakers() of one view class after another. No view is created at this point: as
 * the two convolution classes show, such a call stores a function under a kind of view and an
 * engine class, and that function later receives the engine object and returns a new view for it.
 * The effect's own code therefore does not have to name its view class.
 */
#include "ui/effects/EffectViewHooks.h"

#include "ui/analysis/AudioVisualUI.h"
#include "ui/effects/convolution/FIRImpulseFilterUI.h"
#include "ui/effects/convolution/TessarineUI.h"
#include "ui/effects/delay/DelayUI.h"
#include "ui/effects/distortion/BitCrusherUI.h"
#include "ui/effects/distortion/OverdriveUI.h"
#include "ui/effects/distortion/ZindoraProcessorUI.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/effects/dynamics/CompressorUI.h"
#include "ui/effects/dynamics/EnvFollowerUI.h"
#include "ui/effects/dynamics/LumetraUI.h"
#include "ui/effects/dynamics/MBandCompressorUI.h"
#include "ui/effects/dynamics/MultiBandEQ_UI.h"
#include "ui/effects/dynamics/SwerlinUI.h"
#include "ui/effects/eq/GraphicEQUI.h"
#include "ui/effects/modulation/ChorusUI.h"
#include "ui/effects/modulation/FlangerUI.h"
#include "ui/effects/modulation/TremoloUI.h"
#include "ui/effects/modulation/VibratoUI.h"
#include "ui/effects/repeat/GaterMachineUI.h"
#include "ui/effects/repeat/GlitchMachineUI.h"
#include "ui/effects/repeat/GrainUI.h"
#include "ui/effects/repeat/StutterUI.h"
#include "ui/effects/reverb/Reverb_Editor.h"
#include "ui/effects/ringmod/RingModUI.h"
#include "ui/effects/stereo/StereoizerUI.h"
#include "ui/effects/utility/GainUI.h"
#include "ui/effects/vocoder/VocoderUI.h"

namespace EffectViewHooks
{
void install()
{
    // A further effect view needs both its include above and its call here, since including the
    // header registers nothing by itself. FIRImpulseFilterUI and TessarineUI register under
    // different engine classes, so neither of these two calls replaces what the other has set.
    AudioVisualUI::installMakers();
    FIRImpulseFilterUI::installMakers();
    TessarineUI::installMakers();
    DelayUI::installMakers();
    BitCrusherUI::installMakers();
    OverdriveUI::installMakers();
    ZindoraProcessorUI::installMakers();
    BalvaneEditor::installMakers();
    CompressorUI::installMakers();
    EnvFollowerUI::installMakers();
    LumetraUI::installMakers();
    MBandCompressorUI::installMakers();
    MultiBandEQ_UI::installMakers();
    SwerlinUI::installMakers();
    GraphicEQUI::installMakers();
    ChorusUI::installMakers();
    FlangerUI::installMakers();
    TremoloUI::installMakers();
    VibratoUI::installMakers();
    GaterMachineUI::installMakers();
    GlitchMachineUI::installMakers();
    GrainUI::installMakers();
    StutterUI::installMakers();
    Reverb_Editor::installMakers();
    RingModUI::installMakers();
    StereoizerUI::installMakers();
    GainUI::installMakers();
    VocoderUI::installMakers();
}
} // namespace EffectViewHooks
