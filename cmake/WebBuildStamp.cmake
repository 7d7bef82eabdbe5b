# Writes SITE/obuk-build.js for the offline copy: the build's version, a hash of the
# files the page needs, and their names. Run as a script:
#   cmake -DSITE=folder -DFILES=a,b,c -P WebBuildStamp.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
set(names "")
foreach(name ${FILES})
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND names "    '${name}',\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)
file(WRITE "${SITE}/obuk-build.js.part"
  "// Written by the build: what the offline copy keeps.\n"
  "self.obukBuild = {\n  version: '${version}',\n  files: [\n${names}  ],\n};\n")
file(RENAME "${SITE}/obuk-build.js.part" "${SITE}/obuk-build.js")
