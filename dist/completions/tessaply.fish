# fish completion for tessaply(1)

# The program takes "export" only as its first word.
function __tessaply_first_word
    test (count (commandline -opc)) -eq 1
end

function __tessaply_exporting
    set -l words (commandline -opc)
    test (count $words) -ge 2; and test "$words[2]" = export
end

# Folders to go into and the documents in them, nothing else.
function __tessaply_documents
    set -l token (commandline -ct)
    complete -C"__fish_command_without_completions $token" |
        string match -ri -- '^.*(?:/|\.ps[bd])$'
end

complete -c tessaply -f
complete -c tessaply -a '(__tessaply_documents)'

complete -c tessaply -n __tessaply_first_word -a export -d 'Save the layers without a window'
complete -c tessaply -n __tessaply_first_word -s h -l help -d 'Show the usage'
complete -c tessaply -n __tessaply_first_word -s v -l version -d 'Show the version'

set -l e -c tessaply -n __tessaply_exporting
complete $e -s f -l format -x -a 'psd jpg bmp png webp' -d 'Output format'
complete $e -s o -l output -x -a '(__fish_complete_directories)' \
    -d 'Output folder, made when missing'
complete $e -s j -l jobs -x -d 'Threads doing pixel work in all'
complete $e -l dry-run -d 'Print the names the layers would get; write nothing'
complete $e -s q -l quiet -d 'Report failures only'
complete $e -l manifest -r -F -d 'Describe every layer in a JSON file'
complete $e -l visible-only -d 'Leave out hidden layers and hidden groups'
complete $e -l canvas -d 'Write every layer on a document-sized canvas'
complete $e -l artboard-canvas -d 'Write the layers inside an artboard on its rectangle'
complete $e -l png-level -x -a '0 1 2 3 4 5 6 7 8 9' -d 'PNG compression'
complete $e -l quality -x -d 'JPG and lossy WebP quality, 1 to 100'
complete $e -l composite -d 'Also write each document rendered'
complete $e -l composite-only -d 'Write only each document rendered'
complete $e -l artboards -d 'Write only the artboards, one picture each'
complete $e -l comps -d 'Write only the layer comps, one picture each'
complete $e -l in-comp -x -d 'Export as the matching layer comps show the documents'
complete $e -l merge-groups -x -d 'Write every group this deep as one picture'
complete $e -l underlay -x -d 'Render matching layers beneath every picture'
complete $e -l overlay -x -d 'Render matching layers above every picture'
complete $e -l only -x -d 'Write only the layers whose path matches'
complete $e -l skip -x -d 'Leave out the layers whose path matches'
complete $e -l only-kind -x -a 'pixel group artboard text shape smartObject fill adjustment' -d 'Write only the layers of this kind'
complete $e -l skip-kind -x -a 'pixel group artboard text shape smartObject fill adjustment' -d 'Leave out the layers of this kind'
complete $e -l extract-smart-objects -d 'Also write the files smart objects embed'
complete $e -l trim -d 'Cut every picture to its visible pixels'
complete $e -l padding -x -d 'Transparent border: N or X,Y'
complete $e -l name -x -d 'File name template'
complete $e -l keep-tree -d 'Keep the folders documents were found in'
complete $e -l scale -x -d 'One picture per scale, such as 1,2,0.5'
complete $e -s h -l help -d 'Show the options'
complete $e -l help-all -d 'Show the options, Qt\'s own included'
complete $e -s v -l version -d 'Show the version'
