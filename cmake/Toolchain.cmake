# Compiler launcher, linker and the flags every target shares.

find_program(FW_CCACHE ccache)
if(FW_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${FW_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${FW_CCACHE})
endif()

find_program(FW_MOLD mold)
if(FW_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
if(FW_WERROR)
  add_compile_options(-Werror)
endif()
if(FW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 crashes in its constant propagation across functions on several decoders when the
    # sanitizers are on.
    add_compile_options(-fno-ipa-cp)
    # The sanitizers' checks hide from GCC 12's flow analysis what a value or a size can be, and it
    # then reports uses and overflows that cannot happen: an uninitialised std::function inside
    # <regex>, a vector resized by a computed size, an index past a table that a member bounds. Here
    # they stay warnings; the build without the sanitizers keeps them errors.
    add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()
if(FW_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

# The standard library headers that nearly every file includes, and the threading and list headers
# that the graph, sync and object headers bring to most of the others; compiled once and shared.
# A header that costs more to load into every file than it saves where it is used (<filesystem>,
# <cmath>) stays out.
set(FW_STD_PCH
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring> <deque>
  <functional> <list> <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread>
  <unordered_map> <utility> <vector>)
