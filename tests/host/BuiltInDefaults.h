#pragma once

#include <cmath>
#include <limits>
#include <vector>

// What each built-in effect's description gives a new instance: per parameter its value and its default
// (plain, or as a host position where the description gives it so), and the level its defaults lend a tone.
namespace BuiltInDefaults
{
struct Number
{
    float x = std::numeric_limits<float>::quiet_NaN();
    bool normalised = false;
    bool isStated() const { return ! std::isnan(x); }
};
inline Number plain(float x) { return { x, false }; }
inline Number norm(float x) { return { x, true }; }
inline const Number unstated {};

struct Param
{
    Number value, defaultValue;
};

// The tone's level change in dB: within toleranceDb of db, or, for a silent effect, below db.
struct Level
{
    double db = 0.0, toleranceDb = 0.1;
    bool silent = false;
};
inline Level unchanged() { return { 0.0, 0.1, false }; }
inline Level near(double db, double toleranceDb) { return { db, toleranceDb, false }; }
inline Level below(double db) { return { db, 0.0, true }; }

struct Effect
{
    int type;
    const char* name;
    double toneHz;
    Level level;
    std::vector<Param> params; // one row per parameter, in array order
};

const std::vector<Effect>& table();
} // namespace BuiltInDefaults
