/*
 * Builds the Lua text of the fixed world: fixtures and player at set positions, empty lists, the
 * four given values as globals, no-op functions, and then extra, which comes last so its
 * definitions replace earlier ones.
 */
#include "support/fixed_world.h"

#include <sstream>

std::string FixedWorldScript(double hunger, double thirst, double tired, double playerState,
                             const std::string& extra) {
  std::ostringstream script;
  // The stream's default precision writes each value with six significant digits.
  script << "foodPos = { size = 0 }\n"
            "waterPos = { size = 0 }\n"
            "caffeinePos = { size = 0 }\n"
            "wallPos = { size = 0 }\n"
            "fridgePos = { 3, 3 }\n"
            "sinkPos = { 18, 3 }\n"
            "bedPos = { 18, 18 }\n"
            "playerPos = { 10, 10 }\n"
         << "hunger = " << hunger << "\nthirst = " << thirst << "\ntired = " << tired
         << "\nplayerState = " << playerState
         << "\n"
            "function Update(dt, zero) end\n"
            "function AddFood(x, z) end\n"
            "function AddWater(x, z) end\n"
            "function AddCaffeine(x, z) end\n"
            "function AddWall(x, z) end\n"
         << extra;
  return script.str();
}
