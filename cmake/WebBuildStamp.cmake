# Writes SITE/obuk-build.js for the offline copy: the build's version, a hash of the
# files the page needs, and their names; and the files the copy keeps only once a page
# has asked for them (the test mode's), with their hashes, so that a copy never takes
# one of another build. Run as a script:
#   cmake -DSITE=folder -DFILES=a,b,c -DON_DEMAND=d,e -P WebBuildStamp.cmake
string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "," ";" ON_DEMAND "${ON_DEMAND}")
set(hashes "")
set(names "")
set(demand "")
foreach(name ${FILES})
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND names "    '${name}',\n")
endforeach()
foreach(name ${ON_DEMAND})
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND demand "    '${name}': '${hash}',\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)
file(WRITE "${SITE}/obuk-build.js.part"
  "// Written by the build: what the offline copy keeps.\n"
  "self.obukBuild = {\n  version: '${version}',\n  files: [\n${names}  ],\n"
  "  onDemand: {\n${demand}  },\n};\n")
file(RENAME "${SITE}/obuk-build.js.part" "${SITE}/obuk-build.js")
