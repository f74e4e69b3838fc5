#pragma once

// Registers the keyed-archive coders of the foundation values that stored
// documents carry by class name: "GXDot", "GXDot_pt" and "GXPosition".
// The application calls it once at start-up, before any document or style
// archive is read; calling it again is harmless.
//
// (Each coder also registers itself when its class's code is linked in, but
// a value type whose members are all inline may never be; this call is the
// guarantee.)
void registerFoundationArchiveCoders();
