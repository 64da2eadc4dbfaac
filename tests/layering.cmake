# Fails when a source includes a layer above its own: model/ may include neither design/ nor the window library
# (window/, results/), design/ may not include the window library, and results/ may not include window/.
# Run as cmake -DSOURCE_DIR=<repository root> -P layering.cmake.
set(forbidden_model design window results)
set(forbidden_design window results)
set(forbidden_results window)

set(violations "")
foreach(layer model design results)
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
    message(FATAL_ERROR "A source includes a layer above its own:${violations}")
endif()
