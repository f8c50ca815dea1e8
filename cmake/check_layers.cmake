# Fails when a file of the player, the stand-in or a front end includes a header from a folder
# it may not use. The layers depend only downward (the stand-in, then pc/, then the program), as a
# DOS program reaches the PC only through DOS, the BIOS and the ports; the front ends sit beside
# the program on the stand-in, each on its own. The build runs this before it compiles any
# library: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
#
# Each rule: a regular expression for the file's path, then the include prefixes it may use; the
# first rule that matches the path applies. A front end's main.cpp boots the machine with it and
# runs the program, as does the thumbnailer's icon maker.
set(rules
    "^machine/,machine/"
    "^front_ends/common/,front_ends/common/,machine/"
    "^front_ends/window/main\\.cpp$,front_ends/window/,front_ends/common/,machine/,player/playlist.h"
    "^front_ends/window/,front_ends/window/,front_ends/common/,machine/"
    "^front_ends/export/main\\.cpp$,front_ends/export/,front_ends/common/,machine/,player/playlist.h"
    "^front_ends/export/,front_ends/export/,front_ends/common/,machine/"
    "^front_ends/thumbnail/(main|make_icons)\\.cpp$,front_ends/thumbnail/,front_ends/common/,machine/,player/playlist.h"
    "^front_ends/thumbnail/,front_ends/thumbnail/,front_ends/common/,machine/"
    "^front_ends/web/main\\.cpp$,front_ends/web/,front_ends/common/,machine/,player/playlist.h"
    "^front_ends/web/,front_ends/web/,front_ends/common/,machine/"
    "^front_ends/recording/,front_ends/recording/,front_ends/common/,machine/"
    "^pc/,pc/,machine/"
    "^fli/,fli/,pc/,player/fatal.h"
    "^player/,player/,fli/,pc/"
    "^tools/,tools/,fli/records.h,pc/display.h")

# A relative tree would match no file and pass unchecked.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/machine/*.h ${SOURCE_DIR}/machine/*.cpp ${SOURCE_DIR}/front_ends/*.h ${SOURCE_DIR}/front_ends/*.cpp
     ${SOURCE_DIR}/pc/*.h ${SOURCE_DIR}/pc/*.cpp ${SOURCE_DIR}/fli/*.h ${SOURCE_DIR}/fli/*.cpp
     ${SOURCE_DIR}/player/*.h ${SOURCE_DIR}/player/*.cpp ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
list(SORT files)

set(wrong "")
foreach(file IN LISTS files)
    set(allowed "")
    foreach(rule IN LISTS rules)
        string(REPLACE "," ";" parts "${rule}")
        list(POP_FRONT parts pattern)
        if(file MATCHES "${pattern}")
            set(allowed ${parts})
            break()
        endif()
    endforeach()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
        set(permitted FALSE)
        foreach(prefix IN LISTS allowed)
            string(FIND "${header}" "${prefix}" at)
            if(at EQUAL 0)
                set(permitted TRUE)
            endif()
        endforeach()
        if(NOT permitted)
            string(REPLACE ";" ", " may "${allowed}")
            string(APPEND wrong "  ${file} includes ${header}; it may include only ${may}\n")
        endif()
    endforeach()
endforeach()

if(wrong)
    message(FATAL_ERROR "A folder reaches past the layer below it (README, Folders):\n${wrong}")
endif()
