-- What a world opened by name runs under, in tendwell-sim and in the viewer
-- (tendwell --script), before the world itself loads:
--   ... = the world's file, the folder of the default world
-- The world's folder, its lib/ and the default world's folder go on
-- package.path, so that require "grid" (a world's lib/grid.lua) and
-- require "AgentWorld" (the default world) work from any folder.
local world, defaults = ...
local folder = string.match(world, "^(.*[/\\])") or ""
local function Add(template)
  -- package.path cannot hold a folder whose name has ; or ? in it.
  if not string.find(template, ";", 1, true) and not string.find(template, "?", 1, true) then
    package.path = package.path .. ";" .. template .. "?.lua"
  end
end
Add(folder .. "lib/")
Add(folder)
Add(defaults .. "/")

-- Lua 5.0's table.setn set a table's length; Lua 5.1 refuses it ("'setn' is
-- obsolete"). Here a table's length is its entries up to the first nil,
-- which table.getn and # count, so setn is accepted and does nothing.
function table.setn(t, n) end
