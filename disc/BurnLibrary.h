#pragma once

// libburn, set up once for the process; its messages come back to us as reasons, never printed by
// it. False where it could not be started.
namespace BurnLibrary {

bool Ready();

} // namespace BurnLibrary
