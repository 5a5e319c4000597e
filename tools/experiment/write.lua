--[[
A file written whole or not at all, for the experiment's Lua:

  local WriteWhole = dofile(FOLDER .. "/write.lua")
  WriteWhole(path, text, who)

The text goes to PATH.part beside PATH, is checked for every write error,
and only then renamed over PATH, so a killed or failed step leaves the last
whole file or none. A failure (a full disk, say) ends the program with one
line naming the file and the system's reason, and exit code 1.
]]
return function(path, text, who)
  local part = path .. ".part"
  local function Fail(reason)
    os.remove(part)
    io.stderr:write(who, ": cannot write ", path, ": ", tostring(reason), "\n")
    os.exit(1)
  end
  local f, problem = io.open(part, "w")
  if not f then Fail(problem) end
  local written, why = f:write(text)
  if not written then
    f:close()
    Fail(why)
  end
  -- A full disk may only show when the buffer goes out, at the close.
  local closed, reason = f:close()
  if not closed then Fail(reason) end
  local renamed, failure = os.rename(part, path)
  if not renamed then Fail(failure) end
end
