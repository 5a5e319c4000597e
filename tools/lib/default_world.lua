-- The default world, for the tools written on its code (the reference and
-- the rival): AGENT_WORLD when a tool's user names one, else
-- Data/Scripts/AgentWorld.lua of the repository that holds the tool at
-- source (the tool's own chunk source, "@path"), else the working folder's.
--   local world = dofile(dofile(here .. "/lib/default_world.lua")(source))
return function(source)
  if type(AGENT_WORLD) == "string" then return AGENT_WORLD end
  local dir = (source or ""):match("^@(.*)[/\\][^/\\]*$")
  if dir then
    local path = dir .. "/../Data/Scripts/AgentWorld.lua"
    local file = io.open(path)
    if file then
      file:close()
      return path
    end
  end
  return "Data/Scripts/AgentWorld.lua"
end
