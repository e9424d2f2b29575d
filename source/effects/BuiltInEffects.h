#pragma once

// Every built-in effect the factory makes by type number.

#include "effects/analysis/AudioVisualAP.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/convolution/TessarineProcessor.h"
#include "effects/delay/DelayProcessor.h"
#include "effects/distortion/BitCrusherProcessor.h"
#include "effects/distortion/OverdriveProcessor.h"
#include "effects/distortion/ZindoraProcessor.h"
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "effects/dynamics/MultiBandEQ.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "effects/dynamics/Swerlin.h"
#include "effects/eq/GraphicEQProcessor.h"
#include "effects/glitch/GaterProcessor.h"
#include "effects/glitch/GlitchProcessor.h"
#include "effects/reverb/ReverbProcessor.h"
#include "effects/stutter/StutterProcessor.h"
#include "framework/plugin/InternalPlugin.h"
