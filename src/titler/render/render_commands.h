#pragma once

// The rasteriser's commands and system variables of the command language: the glyph cache
// (`cacheclear`, `glyphmgrdump`, `glyph_cache_used`, `glyph_cache_max`), world units and pixels
// (`fbox`, `box2fbox`, `fbox2box`, `world2dot`, `world2line`, `dot2world`, `line2world`),
// `hires_record` and `typefacedump`, and the file and device utilities. Installed once;
// interpreter thread.

namespace fw::titler {

void InstallRenderCommands();

}  // namespace fw::titler
