# Fails when a source of the engine includes a layer above its own: model/ may include neither design/ nor the
# window library (window/, results/), and design/ may not include the window library.
# Run as cmake -DSOURCE_DIR=<repository root> -P layering.cmake.
set(forbidden_model design window results)
set(forbidden_design window results)

set(violations "")
foreach(layer model design)
    file(GLOB sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${includes})
            foreach(upper ${forbidden_${layer}})
                if(line MATCHES "[\"<]${upper}/")
                    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
                    string(STRIP "${line}" line)
                    string(APPEND violations "\n  ${name}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "The engine includes a layer above its own:${violations}")
endif()
