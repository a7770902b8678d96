[playlist]
File1= rel.mp3
File6
Fil
