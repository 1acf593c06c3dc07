field look=(look (face (rgb 96. 96. 94.)) (shadow (rgb 0. 0. 0. 60.) distance=5. import=face)) string="Our Movie" box=(fbox top=250. bottom=170. left=-340. right=340.) horizontal=center vertical=center
field look=(look (face (rgb 100. 84. 40.))) string="Play the movie" box=(fbox top=65. bottom=5. left=-300. right=300.) horizontal=center vertical=center button_info=(button_info button_type=normal)
field look=(look (face (rgb 100. 84. 40.))) string="Chapters" box=(fbox top=-45. bottom=-105. left=-300. right=300.) horizontal=center vertical=center button_info=(button_info button_type=normal)
