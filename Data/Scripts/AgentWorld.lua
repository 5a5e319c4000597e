-- Stand-in world until the default world lands: fixtures and an idle agent.
foodPos = { size = 0 }
waterPos = { size = 0 }
caffeinePos = { size = 0 }
wallPos = { size = 0 }
fridgePos = { 3, 3 }
sinkPos = { 18, 3 }
bedPos = { 18, 18 }
playerPos = { 10, 10 }
hunger, thirst, tired, playerState = 0, 0, 0, 0

function Update(dt, zero) end
function AddFood(x, z) end
function AddWater(x, z) end
function AddCaffeine(x, z) end
function AddWall(x, z) end
