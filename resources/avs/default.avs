# A template for capturing thumbnails and playing through AviSynth. The library
# setting defaultAvs names it; a template named after an extension (mkv.avs)
# is used for the files of that type instead. The placeholders are replaced
# for each video before the script is handed on.
DirectShowSource("%src", audio=false)
